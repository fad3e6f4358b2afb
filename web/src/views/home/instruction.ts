// The death review's current instruction as the home view shows it: its text
// and how many of the next games have been followed so far.
import { useMemo } from "react";
import type { MatchSummary } from "../../shared/match-list";
import { FOLLOWED_GAMES, instructionProgress } from "../../shared/review/engine";
import { useInstruction } from "../../shared/review/instructions";
import type { PlayerRef } from "../../shared/storage";
import type { TextPair } from "../../shared/texts";

export interface CurrentInstruction {
  text: TextPair;
  /** Games counted so far, 0 to 3. */
  counted: number;
}

export const INSTRUCTION_GAMES = FOLLOWED_GAMES;

export function useCurrentInstruction(player: PlayerRef, matches: readonly MatchSummary[]): CurrentInstruction | null {
  const instruction = useInstruction(player);
  return useMemo(
    () => (instruction ? { text: instruction.instruction, counted: instructionProgress(instruction, matches).followed.length } : null),
    [instruction, matches],
  );
}
