// The death review's current instruction as the home view shows it. The
// review keeps the instructions; until it is built there is none, and the
// home view says so instead of showing a made-up one.
import type { PlayerRef } from "../../shared/storage";
import type { TextPair } from "../../shared/texts";

export interface CurrentInstruction {
  text: TextPair;
  /** Games counted so far, 0 to 3. */
  counted: number;
}

export const INSTRUCTION_GAMES = 3;

export function useCurrentInstruction(_player: PlayerRef): CurrentInstruction | null {
  return null;
}
