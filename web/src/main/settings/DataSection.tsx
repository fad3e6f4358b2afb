import { useCallback, useEffect, useState } from "react";
import { Button, Card, SectionHeader } from "../../shared/components/layout";
import { appPaths, openLogs, type AppPaths } from "../../shared/native";
import { KEYS, playerKey, type PlayerRef } from "../../shared/storage";
import { fill, textOf, type Lang, type TextPair } from "../../shared/texts";
import { Row } from "./controls";
import { S, SECTION_LABELS } from "./texts";
import { isOwnKey, usageLine, usageSummary, type UsageSummary } from "./usage";

function count(followed: PlayerRef | null): UsageSummary {
  const followedKey = followed ? KEYS.playerPrefix + playerKey(followed) : null;
  try {
    return usageSummary(window.localStorage, followedKey);
  } catch {
    return { own: null, others: [], games: 0, oldest: null, bytes: 0 };
  }
}

/** Every key "Tout effacer" removes: HALVO's own, the recent searches kept. */
export function erasableKeys(storage: Pick<Storage, "length" | "key">): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null && isOwnKey(key)) keys.push(key);
  }
  return keys;
}

function removeKeys(keys: readonly string[]) {
  for (const key of keys) {
    try {
      window.localStorage.removeItem(key);
    } catch {
      // a key that cannot be removed stays; the others still go
    }
  }
}

export function DataSection({ lang, followed }: { lang: Lang; followed: PlayerRef | null }) {
  const t = (pair: TextPair) => textOf(pair, lang);
  const [summary, setSummary] = useState(() => count(followed));
  const recount = useCallback(() => setSummary(count(followed)), [followed]);
  useEffect(recount, [recount]);

  const [paths, setPaths] = useState<AppPaths>({ data: null, logs: null });
  useEffect(() => {
    let live = true;
    appPaths().then((p) => live && setPaths(p), () => {});
    return () => {
      live = false;
    };
  }, []);

  const [confirming, setConfirming] = useState(false);
  const eraseAll = () => {
    try {
      removeKeys(erasableKeys(window.localStorage));
    } finally {
      window.location.reload();
    }
  };

  const others = summary.others.length;
  return (
    <div className="space-y-4" data-section-body="data">
      <SectionHeader title={t(SECTION_LABELS.data)} subtitle={t(S.dataSubtitle)} />
      <Card title={t(S.onThisComputer)} tone="blue">
        <Row label={t(S.saved)}>
          <div className="max-w-md text-right text-sm">
            <p data-usage>{usageLine(summary, lang, Date.now())}</p>
            <p className="mt-1 text-xs text-muted-foreground">{t(S.opensAtOnce)}</p>
          </div>
        </Row>
        <Row label={t(S.appFolder)}>
          {paths.data ? (
            <code className="select-text font-mono text-xs text-muted-foreground">{paths.data}</code>
          ) : (
            <span className="text-sm text-muted-foreground">{t(S.appFolderUnknown)}</span>
          )}
        </Row>
        <Row label={t(S.otherProfiles)} hint={t(S.otherProfilesHint)}>
          <Button
            variant="outline"
            disabled={others === 0}
            onClick={() => {
              removeKeys(summary.others);
              recount();
            }}
          >
            {others === 0 ? t(S.nothingToClear) : fill(t(S.clearOthers), others)}
          </Button>
        </Row>
        <Row label={t(S.appLog)} hint={t(S.appLogHint)}>
          <Button variant="outline" disabled={!paths.logs} onClick={() => void openLogs().catch(() => {})}>
            {t(S.open)}
          </Button>
        </Row>
      </Card>
      <Card title={t(S.whatWeSend)} tone="pink">
        <ul className="list-disc space-y-1.5 pl-5 text-sm">
          <li>{t(S.sendRiotId)}</li>
          <li>{t(S.sendNothingElse)}</li>
          <li className="text-muted-foreground">{t(S.readLocally)}</li>
        </ul>
      </Card>
      <Card title={t(S.eraseAll)} tone="gold">
        <Row label={t(S.fromScratch)} hint={t(S.fromScratchHint)}>
          {confirming ? (
            <div className="flex gap-2">
              <Button variant="outline" onClick={() => setConfirming(false)}>{t(S.cancel)}</Button>
              <Button variant="primary" className="bg-loss text-destructive-foreground" onClick={eraseAll}>{t(S.confirmErase)}</Button>
            </div>
          ) : (
            <Button variant="outline" onClick={() => setConfirming(true)}>{t(S.eraseAll)}</Button>
          )}
        </Row>
      </Card>
    </div>
  );
}
