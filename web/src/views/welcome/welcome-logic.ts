// Pure rules of the welcome screen and the account forms.
import type { MatchSummary } from "../../shared/match-list";

/** The Riot ID as typed, without the spaces around its first "#", trimmed. */
export function cleanRiotId(text: string): string {
  return text.replace(/\s*#\s*/, "#").trim();
}

/** Whether a key pressed while nothing editable has the focus types a character. */
export function startsTyping(
  key: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean },
  focused: Element | null,
): boolean {
  if (key.ctrlKey || key.metaKey || key.altKey || [...key.key].length !== 1) return false;
  if (!focused) return true;
  const tag = focused.tagName;
  return !(tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (focused as HTMLElement).isContentEditable);
}

/** The champion whose art stands behind the welcome: the first of the mastery list, else the most played recently. */
export function favouriteChampion(mastery: readonly unknown[], matches: readonly MatchSummary[]): string | null {
  const first = mastery[0] as { id?: unknown } | undefined;
  if (first && typeof first.id === "string" && first.id) return first.id;
  const tally = new Map<string, { games: number; score: number }>();
  for (const m of matches.slice(0, 20)) {
    const t = tally.get(m.champ) ?? { games: 0, score: 0 };
    t.games++;
    t.score += m.performanceScore;
    tally.set(m.champ, t);
  }
  let best: [string, { games: number; score: number }] | null = null;
  for (const entry of tally) {
    const [, t] = entry;
    if (!best || t.games > best[1].games || (t.games === best[1].games && t.score / t.games > best[1].score / best[1].games)) best = entry;
  }
  return best?.[0] ?? null;
}

/** Points of the first mastery entry, in thousands, or null. */
export function masteryThousands(mastery: readonly unknown[]): { id: string; thousands: number } | null {
  const first = mastery[0] as { id?: unknown; points?: unknown } | undefined;
  if (!first || typeof first.id !== "string" || typeof first.points !== "number" || !Number.isFinite(first.points)) return null;
  return { id: first.id, thousands: Math.round(first.points / 1000) };
}

/** The addresses of the built-in welcome videos: the build setting, else the placeholder clips. */
export function builtInVideos(setting: string | undefined): string[] {
  const listed = (setting ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  return listed.length > 0
    ? listed
    : ["/halvo-assets/ouverture/provisoire-mire-1.webm", "/halvo-assets/ouverture/provisoire-mire-2.mp4", "/halvo-assets/ouverture/provisoire-mire-3.mp4"];
}

export const WELCOME_VIDEOS = builtInVideos(import.meta.env.VITE_HALVO_WELCOME_VIDEOS);

/** The videos to play: the site's list when it gives one, else the built-in ones. */
export function videosOf(answer: unknown): string[] {
  const a = answer as { status?: unknown; videos?: unknown } | null;
  const list = a && a.status === "ok" && Array.isArray(a.videos) ? a.videos.filter((v): v is string => typeof v === "string" && v !== "") : [];
  return list.length > 0 ? list : WELCOME_VIDEOS;
}
