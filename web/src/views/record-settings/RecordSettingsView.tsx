import { useEffect, useState } from "react";
import { Button, Card, SectionHeader } from "../../shared/components/layout";
import { inDesktop, recordLibrary, recordPickFolder, recordReveal } from "../../shared/native";
import {
  DEFAULT_RECORD_SETTINGS,
  economyFigures,
  economyPreset,
  estimateBitrate,
  gigabytesPerHour,
  type RecordSettings,
  type Modes,
  type Wanted,
} from "../../shared/record-settings";
import { fill, formatNumber, textOf, useLang, type TextPair } from "../../shared/texts";
import { useRecordSettings } from "../../shared/use-record-settings";
import { Row, Segmented, Slider } from "../../main/settings/controls";
import { formatBytes, readLibrary } from "../clips/library";
import type { SettingsSectionProps } from "../../main/view-props";
import { S } from "./texts";

const LIMITS = [2, 5, 10, 25, 50] as const;

interface FolderInfo {
  folder: string;
  usedBytes: number;
}

/** The folder in use and its size as the library reports them; null until it answers or when it fails. */
function useFolderInfo(folder: string): FolderInfo | null {
  const [info, setInfo] = useState<FolderInfo | null>(null);
  useEffect(() => {
    if (!inDesktop) return;
    let live = true;
    recordLibrary().then(
      (raw) => {
        if (!live) return;
        const lib = readLibrary(raw);
        setInfo({ folder: lib.folder, usedBytes: lib.usedBytes });
      },
      // The stored folder shows again, without a size.
      () => live && setInfo(null),
    );
    return () => {
      live = false;
    };
  }, [folder]);
  return info;
}

function Check({ on, label, onChange, disabled }: { on: boolean; label: string; onChange: (on: boolean) => void; disabled?: boolean }) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" checked={on} disabled={disabled} onChange={(e) => onChange(e.target.checked)} className="accent-[var(--primary)]" />
      {label}
    </label>
  );
}

export function RecordSettingsView({ onOpenClips }: { onOpenClips: () => void }) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const [settings, update] = useRecordSettings();
  const info = useFolderInfo(settings.folder);
  const economy = economyFigures();
  const set = <K extends keyof RecordSettings>(key: K, value: RecordSettings[K]) => update((s) => ({ ...s, [key]: value }));
  const setMode = (key: keyof Modes, on: boolean) => update((s) => ({ ...s, modes: { ...s.modes, [key]: on } }));
  const setEvent = (key: keyof Wanted, on: boolean) => update((s) => ({ ...s, events: { ...s.events, [key]: on } }));
  const seconds = (v: number) => fill(t(S.seconds), v);

  const pickFolder = () => {
    recordPickFolder().then(
      (chosen) => {
        if (typeof chosen === "string" && chosen !== "") set("folder", chosen);
      },
      () => {},
    );
  };

  const bits = estimateBitrate(settings.quality, 1920, 1080, settings.fps);
  const qualityHint = fill(t(S.qualityHint), formatNumber(lang, bits / 1_000_000, 1), formatNumber(lang, gigabytesPerHour(bits), 1));
  const captureHint = { highlights: S.highlightsHint, full: S.fullHint, off: S.offHint }[settings.capture];
  const soundHint = { game: S.gameHint, all: S.allHint, none: S.noneHint }[settings.audio];

  return (
    <div className="space-y-4" data-section-body="record">
      <SectionHeader
        title={t(S.title)}
        subtitle={t(S.subtitle)}
        action={<Button variant="outline" onClick={onOpenClips}>{t(S.seeClips)}</Button>}
      />

      <Card title={t(S.games)} tone="mint">
        <Row label={t(S.whatToRecord)} hint={t(captureHint)}>
          <Segmented
            options={[
              { id: "highlights", label: t(S.highlights) },
              { id: "full", label: t(S.full) },
              { id: "off", label: t(S.off) },
            ]}
            value={settings.capture}
            onChange={(v) => set("capture", v)}
          />
        </Row>
        <div className={settings.capture === "off" ? "opacity-50" : undefined}>
          <Row label={t(S.modes)} hint={t(S.modesHint)} stacked>
            <div className="flex flex-wrap gap-4">
              <Check on={settings.modes.rift} label={t(S.rift)} onChange={(on) => setMode("rift", on)} />
              <Check on={settings.modes.aram} label={t(S.aram)} onChange={(on) => setMode("aram", on)} />
              <Check on={settings.modes.arena} label={t(S.arena)} onChange={(on) => setMode("arena", on)} />
              <Check on={settings.modes.other} label={t(S.other)} onChange={(on) => setMode("other", on)} />
            </div>
          </Row>
        </div>
      </Card>

      <Card title={t(S.highlights)} tone="blue">
        <Row label={t(S.moments)} hint={t(S.momentsHint)} stacked>
          <div className="flex flex-wrap gap-4">
            <Check on={settings.events.kills} label={t(S.kills)} onChange={(on) => setEvent("kills", on)} />
            <Check on={settings.events.deaths} label={t(S.deaths)} onChange={(on) => setEvent("deaths", on)} />
            <Check on={settings.events.assists} label={t(S.assists)} onChange={(on) => setEvent("assists", on)} />
            <Check on={settings.events.objectives} label={t(S.objectives)} onChange={(on) => setEvent("objectives", on)} />
          </div>
        </Row>
        {/* A stored value outside a slider's range is shown as it is until the slider moves. */}
        <Row label={t(S.before)}>
          <Slider value={settings.before} min={4} max={30} step={1} onChange={(v) => set("before", v)} format={seconds} label={t(S.before)} />
        </Row>
        <Row label={t(S.after)}>
          <Slider value={settings.after} min={2} max={20} step={1} onChange={(v) => set("after", v)} format={seconds} label={t(S.after)} />
        </Row>
        <Row label={t(S.hotkeyKeeps)} hint={t(S.hotkeyKeepsHint)}>
          <Slider value={settings.hotkeySeconds} min={10} max={90} step={5} onChange={(v) => set("hotkeySeconds", v)} format={seconds} label={t(S.hotkeySlider)} />
        </Row>
      </Card>

      <Card title={t(S.shortcuts)} tone="pink">
        <Row label={t(S.keepHighlight)} hint={fill(t(S.keepHighlightHint), settings.hotkeySeconds)}>
          <kbd className="rounded border border-border px-2 py-0.5 text-xs">{t(S.keepHighlightKeys)}</kbd>
        </Row>
        <Row label={t(S.toggleRecording)} hint={t(S.toggleRecordingHint)}>
          <kbd className="rounded border border-border px-2 py-0.5 text-xs">{t(S.toggleRecordingKeys)}</kbd>
        </Row>
        <p className="mt-2 text-xs text-muted-foreground">{t(S.shortcutsNote)}</p>
      </Card>

      <Card title={t(S.storage)} tone="gold">
        <Row label={t(S.folder)} hint={<span data-folder>{info?.folder || settings.folder}</span>}>
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => recordReveal(null)}>{t(S.open)}</Button>
            <Button variant="outline" onClick={pickFolder}>{t(S.change)}</Button>
            {settings.folder !== "" && <Button variant="outline" onClick={() => set("folder", "")}>{t(S.defaultFolder)}</Button>}
          </div>
        </Row>
        <Row
          label={t(S.keepAtMost)}
          hint={t(S.keepAtMostHint) + (info ? fill(t(S.used), formatBytes(info.usedBytes, lang)) : "")}
        >
          {/* A stored limit outside the choices leaves none pressed. */}
          <Segmented
            options={LIMITS.map((gb) => ({ id: String(gb), label: fill(t(S.gb), gb) }))}
            value={String(settings.limitGb)}
            onChange={(v) => set("limitGb", Number(v))}
          />
        </Row>
        <Row label={t(S.economy)} hint={fill(t(S.economyHint), economy.fps, economy.clipSeconds, economy.limitGb)}>
          <Button variant="outline" onClick={() => update(economyPreset)}>{t(S.apply)}</Button>
        </Row>
      </Card>

      <Card title={t(S.video)} tone="mint">
        <Row label={t(S.resolution)} hint={t(S.resolutionHint)}>
          <span className="text-sm">{t(S.sameAsGame)}</span>
        </Row>
        <Row label={t(S.frameRate)}>
          <Segmented
            options={[
              { id: "30", label: "30 fps" },
              { id: "60", label: "60 fps" },
            ]}
            value={String(settings.fps) as "30" | "60"}
            onChange={(v) => set("fps", v === "60" ? 60 : 30)}
          />
        </Row>
        <Row label={t(S.quality)} hint={qualityHint}>
          <Segmented
            options={[
              { id: "performance", label: t(S.performance) },
              { id: "balanced", label: t(S.balanced) },
              { id: "quality", label: t(S.qualityChoice) },
              { id: "ultra", label: t(S.ultra) },
            ]}
            value={settings.quality}
            onChange={(v) => set("quality", v)}
          />
        </Row>
        <Row label={t(S.engine)} hint={t(settings.engine === "obs" ? S.obsHint : S.windowsHint)}>
          <Segmented
            options={[
              { id: "obs", label: t(S.obs) },
              { id: "windows", label: t(S.windows) },
            ]}
            value={settings.engine}
            onChange={(v) => set("engine", v)}
          />
        </Row>
        <Row label={t(S.method)} hint={t(settings.method === "screen" ? S.screenHint : S.windowHint)}>
          <Segmented
            options={[
              { id: "screen", label: t(S.screen) },
              { id: "window", label: t(S.window) },
            ]}
            value={settings.method}
            onChange={(v) => set("method", v)}
          />
        </Row>
        <p className="mt-2 text-xs text-muted-foreground">{t(S.videoNote)}</p>
      </Card>

      <Card title={t(S.sound)} tone="blue">
        <Row label={t(S.recordedSound)} hint={t(soundHint)}>
          <Segmented
            options={[
              { id: "game", label: t(S.gameOnly) },
              { id: "all", label: t(S.wholePc) },
              { id: "none", label: t(S.none) },
            ]}
            value={settings.audio}
            onChange={(v) => set("audio", v)}
          />
        </Row>
        <p className="mt-2 text-xs text-muted-foreground">{t(S.micNote)}</p>
      </Card>

      <div>
        <Button variant="outline" onClick={() => update(() => DEFAULT_RECORD_SETTINGS)}>{t(S.reset)}</Button>
      </div>
    </div>
  );
}

/** The recording section of the settings. */
export function RecordSection({ openClips }: SettingsSectionProps) {
  return <RecordSettingsView onOpenClips={openClips} />;
}
