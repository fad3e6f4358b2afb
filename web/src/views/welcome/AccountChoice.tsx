// The content area while no player is followed: start League, or follow a Riot ID.
import { useState } from "react";
import { Logo } from "../../shared/components/Logo";
import { Button } from "../../shared/components/layout";
import { SiteAway } from "../../shared/components/SiteAway";
import { fill, isRiotId, REGIONS, regionCode, textOf, useLang } from "../../shared/texts";
import type { AccountChoiceProps } from "../../main/view-props";
import { T } from "./texts";

export function AccountChoice({ client, choose }: AccountChoiceProps) {
  const lang = useLang();
  const [region, setRegion] = useState<string>("euw");
  const [text, setText] = useState("");
  const clientRegion = client.account?.region ?? "";
  const unread = clientRegion !== "" && regionCode(clientRegion) === null;
  const valid = isRiotId(text);
  return (
    <div className="mx-auto flex max-w-xl flex-col items-center px-6 py-16 text-center" data-account-choice>
      <Logo className="size-14" />
      <h1 className="mt-4 text-3xl">{textOf(T.welcome, lang)}</h1>
      <p className="mt-3 text-sm text-muted-foreground">
        {unread ? fill(textOf(T.unreadRegion, lang), clientRegion) : textOf(T.startLeague, lang)}
      </p>
      <form
        className="mt-6 flex w-full items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          if (valid) choose({ riotId: text.trim(), region });
        }}
      >
        <select
          value={region}
          onChange={(e) => setRegion(e.target.value)}
          aria-label={textOf(T.server, lang)}
          className="h-10 rounded-lg border border-border bg-surface px-2 text-sm"
        >
          {REGIONS.map((r) => (
            <option key={r} value={r}>{r.toUpperCase()}</option>
          ))}
        </select>
        <input
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder={textOf(T.namePlaceholder, lang)}
          aria-label={textOf(T.namePlaceholder, lang)}
          spellCheck={false}
          autoComplete="off"
          className="h-10 flex-1 rounded-lg border border-border bg-surface px-3 text-sm outline-none focus:border-primary"
        />
        <Button type="submit" variant="primary" className="h-10" disabled={!valid}>{textOf(T.follow, lang)}</Button>
      </form>
      <SiteAway className="mt-6" />
    </div>
  );
}
