// The kept instruction of each account and the notebook of closed ones, in
// local storage. Reading never fails: whatever is stored, malformed entries
// are dropped. Every successful write tells this window's followers; other
// windows hear the browser's storage event.
import { useEffect, useState } from "react";
import { isObject, type MatchSummary } from "../match-list";
import { INSTRUCTIONS_EVENT, KEYS, type PlayerRef } from "../storage";
import type { Lang, TextPair } from "../texts";
import {
  accountKey,
  isAnswer,
  isMeasure,
  summarise,
  type Answer,
  type CloseStatus,
  type Instruction,
  type InstructionSummary,
  type Measure,
} from "./engine";

export const NOTEBOOK_LIMIT = 30;
const STATUSES: readonly CloseStatus[] = ["done", "dropped", "replaced"];

function readJson(key: string): Record<string, unknown> {
  try {
    const raw = window.localStorage.getItem(key);
    if (!raw) return {};
    const value: unknown = JSON.parse(raw);
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

/** Writes and tells the followers; a failed write (storage full or disabled) tells nobody. */
function writeJson(key: string, value: unknown): boolean {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    return false;
  }
  window.dispatchEvent(new Event(INSTRUCTIONS_EVENT));
  return true;
}

const isText = (v: unknown): v is string => typeof v === "string";
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function textPair(v: unknown): TextPair | null {
  return isObject(v) && isText(v.fr) && isText(v.en) ? { fr: v.fr, en: v.en } : null;
}

/** The measure of an older instruction stored without one. */
function olderMeasure(intent: string): Measure {
  if (intent === "objective") return "objective";
  if (intent === "unsure") return "deaths";
  return "isolated";
}

export function readInstruction(v: unknown): Instruction | null {
  if (!isObject(v)) return null;
  const text = textPair(v.instruction);
  if (!isText(v.player) || !isText(v.role) || !isText(v.intent) || !text) return null;
  if (!isNumber(v.setAt) || !isText(v.matchId) || !isText(v.champ) || !isNumber(v.second)) return null;
  if (v.origin !== undefined && !isNumber(v.origin)) return null;
  let measure: Measure;
  if (v.measure === undefined) measure = olderMeasure(v.intent);
  else if (isMeasure(v.measure)) measure = v.measure;
  else return null;
  if (v.answers !== undefined && !isObject(v.answers)) return null;
  const answers: Record<string, Answer> = {};
  for (const [id, a] of Object.entries(v.answers ?? {})) if (isAnswer(a)) answers[id] = a;
  return {
    player: v.player,
    role: v.role,
    intent: v.intent,
    measure,
    instruction: text,
    setAt: v.setAt,
    matchId: v.matchId,
    champ: v.champ,
    second: v.second,
    ...(v.origin === undefined ? {} : { origin: v.origin }),
    answers,
  };
}

const COUNTS = ["games", "counted", "total", "applied", "partly", "notApplied"] as const;

export function readSummary(v: unknown): InstructionSummary | null {
  if (!isObject(v)) return null;
  const text = textPair(v.instruction);
  if (!isText(v.player) || !isText(v.role) || !isText(v.champ) || !text) return null;
  if (!isMeasure(v.measure) || !STATUSES.includes(v.status as CloseStatus)) return null;
  if (!isNumber(v.setAt) || !isNumber(v.closedAt)) return null;
  if (v.origin !== undefined && !isNumber(v.origin)) return null;
  if (!COUNTS.every((k) => isNumber(v[k]))) return null;
  return {
    player: v.player,
    role: v.role,
    champ: v.champ,
    instruction: text,
    measure: v.measure,
    setAt: v.setAt,
    closedAt: v.closedAt,
    status: v.status as CloseStatus,
    ...(v.origin === undefined ? {} : { origin: v.origin }),
    games: v.games as number,
    counted: v.counted as number,
    total: v.total as number,
    applied: v.applied as number,
    partly: v.partly as number,
    notApplied: v.notApplied as number,
  };
}

export function readInstructions(): Record<string, Instruction> {
  const out: Record<string, Instruction> = {};
  for (const [key, v] of Object.entries(readJson(KEYS.instructions))) {
    const instruction = readInstruction(v);
    if (instruction) out[key] = instruction;
  }
  return out;
}

export function readNotebook(): Record<string, InstructionSummary[]> {
  const out: Record<string, InstructionSummary[]> = {};
  for (const [key, v] of Object.entries(readJson(KEYS.notebook))) {
    const list = Array.isArray(v) ? v : [];
    out[key] = list.map(readSummary).filter((s): s is InstructionSummary => s !== null).slice(0, NOTEBOOK_LIMIT);
  }
  return out;
}

export function currentInstruction(key: string): Instruction | null {
  const all = readInstructions();
  return Object.hasOwn(all, key) ? all[key] : null;
}

function addToNotebook(key: string, summary: InstructionSummary): boolean {
  const notebook = readNotebook();
  notebook[key] = [summary, ...(notebook[key] ?? [])].slice(0, NOTEBOOK_LIMIT);
  return writeJson(KEYS.notebook, notebook);
}

function storeInstruction(key: string, instruction: Instruction | null): void {
  const all = readInstructions();
  if (instruction) all[key] = instruction;
  else delete all[key];
  writeJson(KEYS.instructions, all);
}

/**
 * Keeps a new instruction for its account. One kept for another death first
 * goes to the notebook as replaced; the same death kept again is only rewritten.
 */
export function keepInstruction(instruction: Instruction, now: number): void {
  const key = instruction.player;
  const old = currentInstruction(key);
  if (old && (old.matchId !== instruction.matchId || old.second !== instruction.second)) {
    // An instruction whose summary cannot be written stays rather than vanish.
    if (!addToNotebook(key, summarise(old, "replaced", [], now))) return;
  }
  storeInstruction(key, instruction);
}

export function removeInstruction(key: string): void {
  storeInstruction(key, null);
}

/** Closes the account's instruction into the notebook ("done" or "dropped"); kept when the notebook cannot be written. */
export function closeInstruction(key: string, status: "done" | "dropped", matches: readonly MatchSummary[], now: number): void {
  const current = currentInstruction(key);
  if (!current) return;
  if (addToNotebook(key, summarise(current, status, matches, now))) removeInstruction(key);
}

export function setAnswer(key: string, matchId: string, answer: Answer): void {
  const current = currentInstruction(key);
  if (!current) return;
  storeInstruction(key, { ...current, answers: { ...current.answers, [matchId]: answer } });
}

// ---- readers for the views -------------------------------------------------------------

/** A value read from the instructions, read again on every write in any window. */
function useInstructionsRead<T>(read: () => T, deps: readonly unknown[]): T {
  const [value, setValue] = useState<T>(read);
  useEffect(() => {
    const reread = () => setValue(() => read());
    reread();
    window.addEventListener(INSTRUCTIONS_EVENT, reread);
    window.addEventListener("storage", reread);
    return () => {
      window.removeEventListener(INSTRUCTIONS_EVENT, reread);
      window.removeEventListener("storage", reread);
    };
    // The reader depends only on the listed inputs.
  }, deps);
  return value;
}

export function playerAccountKey(player: PlayerRef | null | undefined): string | null {
  return player ? accountKey(player.region, player.riotId) : null;
}

/** The whole current instruction of a player, for the home and review views. */
export function useInstruction(player: PlayerRef | null | undefined): Instruction | null {
  const key = playerAccountKey(player);
  return useInstructionsRead(() => (key ? currentInstruction(key) : null), [key]);
}

/** The current instruction's text in the interface language, or null. */
export function useInstructionText(player: PlayerRef | null | undefined, lang: Lang): string | null {
  const instruction = useInstruction(player);
  return instruction ? instruction.instruction[lang] : null;
}

