import { useEffect, useState } from "react";
import { Card, SectionHeader, Button } from "../../shared/components/layout";
import { autostartEnabled, inDesktop, setAutostart, setOpenWithLeague, useTrayShown, type ClientState } from "../../shared/native";
import { KEYS, readStored, saveStored } from "../../shared/storage";
import { fill, riotIdOf, textOf, type Lang, type TextPair } from "../../shared/texts";
import type { AccountState } from "../nav";
import { Row, Switch } from "./controls";
import { LEGAL_NOTICE, S, SECTION_LABELS } from "./texts";

interface GeneralProps {
  lang: Lang;
  chooseLanguage: (lang: Lang) => void;
  client: ClientState;
  account: AccountState;
  introEnabled: boolean;
  setIntroEnabled: (on: boolean) => void;
  replayIntro: () => void;
}

const LANGUAGES: ReadonlyArray<{ lang: Lang; label: string }> = [
  { lang: "fr", label: "Français" },
  { lang: "en", label: "English" },
];

export function GeneralSection({ lang, chooseLanguage, client, account, introEnabled, setIntroEnabled, replayIntro }: GeneralProps) {
  const t = (pair: TextPair) => textOf(pair, lang);
  // What closing the window does on this desktop.
  const tray = useTrayShown();

  // Off until the shell answers, and off outside the program.
  const [autostart, setAutostartShown] = useState(false);
  useEffect(() => {
    let live = true;
    autostartEnabled().then((on) => live && setAutostartShown(on), () => {});
    return () => {
      live = false;
    };
  }, []);
  const toggleAutostart = (on: boolean) => {
    // A failed change leaves the switch as it was.
    setAutostart(on).then(() => setAutostartShown(on), () => {});
  };

  const [openWithLeague, setOpenWithLeagueShown] = useState(() => readStored(KEYS.openWithLeague) !== false);
  const toggleOpenWithLeague = (on: boolean) => {
    setOpenWithLeagueShown(on);
    saveStored(KEYS.openWithLeague, on);
    setOpenWithLeague(on);
  };

  return (
    <div className="space-y-4" data-section-body="general">
      <SectionHeader title={t(SECTION_LABELS.general)} />
      <Card title={t(S.language)} tone="mint">
        <div className="flex gap-2">
          {LANGUAGES.map((l) => (
            <Button key={l.lang} variant={l.lang === lang ? "primary" : "outline"} onClick={() => chooseLanguage(l.lang)}>
              {l.label}
            </Button>
          ))}
        </div>
      </Card>
      <Card title={t(S.openingScreen)} tone="pink">
        <Row label={t(S.showWelcome)} hint={t(S.showWelcomeHint)}>
          <Switch on={introEnabled} onChange={setIntroEnabled} label={t(S.welcomeSwitch)} />
        </Row>
        <Row label={t(S.replayWelcome)}>
          <Button variant="outline" onClick={replayIntro}>{t(S.replay)}</Button>
        </Row>
      </Card>
      <Card title={t(S.startup)} tone="blue">
        <Row label={t(S.autostart)} hint={t(tray ? S.autostartHint : S.autostartHintNoTray)}>
          <Switch on={autostart} onChange={toggleAutostart} label={t(S.autostartSwitch)} disabled={!inDesktop} />
        </Row>
        <Row label={t(S.openWithLeague)} hint={t(tray ? S.openWithLeagueHint : S.openWithLeagueHintNoTray)}>
          <Switch on={openWithLeague} onChange={toggleOpenWithLeague} label={t(S.openWithLeagueSwitch)} disabled={!inDesktop} />
        </Row>
      </Card>
      <Card title={t(S.followedAccount)} tone="gold">
        <FollowedAccount lang={lang} client={client} account={account} />
        <p className="mt-2 text-xs text-muted-foreground">{t(S.followsClient)}</p>
      </Card>
      <p className="text-sm text-muted-foreground">{t(S.privacy)}</p>
      <p lang="en" className="text-xs text-subtle">{LEGAL_NOTICE}</p>
    </div>
  );
}

function FollowedAccount({ lang, client, account }: { lang: Lang; client: ClientState; account: AccountState }) {
  const t = (pair: TextPair) => textOf(pair, lang);
  if (account.clientPlayer) {
    return (
      <p className="text-sm" data-followed="client">
        {t(S.clientAccount)}
        <span className="font-semibold">{account.clientPlayer.riotId}</span> ({account.clientPlayer.region.toUpperCase()})
      </p>
    );
  }
  if (client.account) {
    return (
      <p className="text-sm" data-followed="unread">
        {fill(t(S.unreadRegion), riotIdOf(client.account), client.account.region ?? "?")}
      </p>
    );
  }
  if (account.manual) {
    return (
      <div className="flex items-center justify-between gap-3" data-followed="manual">
        <p className="text-sm">
          {t(S.enteredAccount)}
          <span className="font-semibold">{account.manual.riotId}</span> ({account.manual.region.toUpperCase()})
        </p>
        <Button variant="outline" onClick={() => account.setManual(null)}>{t(S.change)}</Button>
      </div>
    );
  }
  return <p className="text-sm text-muted-foreground" data-followed="none">{t(S.noAccount)}</p>;
}
