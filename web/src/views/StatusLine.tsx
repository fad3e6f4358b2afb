import { Spinner } from "../shared/components/layout";

/** A request under way: the spinner and what is being read. */
export function LoadingLine({ text }: { text: string }) {
  return (
    <p className="flex items-center justify-center gap-3 py-10 text-sm text-muted-foreground" role="status">
      <Spinner />
      {text}
    </p>
  );
}
