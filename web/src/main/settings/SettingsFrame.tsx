import { useEffect, useState, type ComponentType } from "react";
import { Clapperboard, Database, Gamepad2, LayoutDashboard, RefreshCw, SlidersHorizontal } from "lucide-react";
import { cn } from "../../shared/cn";
import { appVersion, type ClientState } from "../../shared/native";
import type { ChampionList, PlayerDataState } from "../../shared/site";
import { fill, textOf, type Lang } from "../../shared/texts";
import type { AccountState, SettingsSection } from "../nav";
import { InGameSection, OverlaysSection, RecordSection, UpdatesCard } from "../slots";
import type { SettingsSectionProps, UpdateInfo } from "../view-props";
import { DataSection } from "./DataSection";
import { DiagnosticCard } from "./DiagnosticCard";
import { GeneralSection } from "./GeneralSection";
import { S, SECTION_LABELS } from "./texts";

const MENU: ReadonlyArray<{ id: SettingsSection; Icon: ComponentType<{ className?: string }> }> = [
  { id: "general", Icon: SlidersHorizontal },
  { id: "ingame", Icon: Gamepad2 },
  { id: "overlays", Icon: LayoutDashboard },
  { id: "record", Icon: Clapperboard },
  { id: "data", Icon: Database },
  { id: "updates", Icon: RefreshCw },
];

export interface SettingsFrameProps {
  section: SettingsSection;
  setSection: (section: SettingsSection) => void;
  lang: Lang;
  chooseLanguage: (lang: Lang) => void;
  client: ClientState;
  account: AccountState;
  playerData: PlayerDataState;
  champions: ChampionList;
  introEnabled: boolean;
  setIntroEnabled: (on: boolean) => void;
  replayIntro: () => void;
  updates: UpdateInfo;
  openClips: () => void;
}

export function SettingsFrame(p: SettingsFrameProps) {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    appVersion().then((v) => live && typeof v === "string" && v !== "" && setVersion(v), () => {});
    return () => {
      live = false;
    };
  }, []);

  const shared: SettingsSectionProps = {
    lang: p.lang,
    client: p.client,
    account: p.account,
    playerData: p.playerData,
    champions: p.champions,
    updates: p.updates,
    openSection: p.setSection,
    openClips: p.openClips,
  };

  function section() {
    switch (p.section) {
      case "general":
        return <GeneralSection {...p} />;
      case "ingame":
        return <InGameSection {...shared} />;
      case "overlays":
        return <OverlaysSection {...shared} />;
      case "record":
        return <RecordSection {...shared} />;
      case "data":
        return <DataSection lang={p.lang} followed={p.account.followed} />;
      case "updates":
        return (
          <div className="space-y-4">
            <UpdatesCard {...shared} />
            <DiagnosticCard lang={p.lang} />
          </div>
        );
    }
  }

  return (
    <div className="mx-auto flex max-w-6xl gap-8 px-6" data-settings={p.section}>
      <aside className="sticky top-0 flex h-[calc(100vh-3rem)] w-52 shrink-0 flex-col py-6">
        <h2 className="mb-4 px-3 text-lg">{textOf(S.settings, p.lang)}</h2>
        <nav className="flex flex-col gap-0.5">
          {MENU.map(({ id, Icon }) => (
            <button
              key={id}
              type="button"
              data-section={id}
              aria-current={p.section === id ? "page" : undefined}
              onClick={() => p.setSection(id)}
              className={cn(
                "relative flex items-center gap-2.5 rounded-md px-3 py-2 text-left text-sm text-muted-foreground hover:bg-surface-2 hover:text-foreground",
                p.section === id && "bg-surface-2 text-foreground before:absolute before:inset-y-1.5 before:left-0 before:w-0.5 before:rounded-full before:bg-primary",
              )}
            >
              <Icon className="size-4" />
              {textOf(SECTION_LABELS[id], p.lang)}
              {id === "updates" && p.updates.available && <span aria-hidden="true" className="ml-auto size-1.5 rounded-full bg-primary" />}
            </button>
          ))}
        </nav>
        <p className="num mt-auto px-3 text-xs text-subtle">{fill(textOf(S.version, p.lang), version ?? "…")}</p>
      </aside>
      <div className="min-w-0 flex-1 py-8">{section()}</div>
    </div>
  );
}
