import { Button, Card, SectionHeader } from "../../shared/components/layout";
import { textOf, type TextPair } from "../../shared/texts";
import { useInGameSettings } from "../../shared/use-in-game-settings";
import { useOverlaySettings } from "../../shared/use-overlay-settings";
import type { SettingsSectionProps } from "../view-props";
import { Row, Switch } from "./controls";
import { G } from "./in-game-texts";
import { SECTION_LABELS } from "./texts";

export function InGameSection({ lang, openSection }: SettingsSectionProps) {
  const t = (pair: TextPair) => textOf(pair, lang);
  const [settings, update] = useInGameSettings();
  const [overlays, updateOverlays] = useOverlaySettings();

  return (
    <div className="space-y-4" data-section-body="ingame">
      <SectionHeader title={t(SECTION_LABELS.ingame)} subtitle={t(G.subtitle)} />
      <Card title={t(G.champSelect)} tone="mint">
        <Row label={t(G.autoRunes)} hint={t(G.autoRunesHint)}>
          <Switch on={settings.autoRunes} onChange={(on) => update((s) => ({ ...s, autoRunes: on }))} label={t(G.autoRunes)} />
        </Row>
        <Row label={t(G.autoSpells)} hint={t(G.autoSpellsHint)}>
          <Switch on={settings.autoSpells} onChange={(on) => update((s) => ({ ...s, autoSpells: on }))} label={t(G.autoSpells)} />
        </Row>
        <p className="mt-2 text-xs text-muted-foreground">{t(G.offByDefault)}</p>
        <p className="mt-1 text-xs text-muted-foreground">{t(G.assignedModes)}</p>
      </Card>
      <Card title={t(G.overlays)} tone="blue">
        <Row label={t(G.inGameOverlays)} hint={t(G.inGameOverlaysHint)}>
          <div className="flex items-center gap-3">
            <Button variant="outline" onClick={() => openSection("overlays")}>{t(G.setUpOverlays)}</Button>
            <Switch on={overlays.enabled} onChange={(on) => updateOverlays((s) => ({ ...s, enabled: on }))} label={t(G.inGameOverlays)} />
          </div>
        </Row>
        <p className="mt-2 text-xs text-muted-foreground">{t(G.borderless)}</p>
      </Card>
    </div>
  );
}
