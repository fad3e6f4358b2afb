// The title bar's button while an update is installable: shows the banner again.
import { Download } from "lucide-react";
import { fill, textOf, useLang } from "../../shared/texts";
import type { UpdateButtonProps } from "../../main/view-props";
import { T } from "./texts";

export function UpdateButton({ updates, show }: UpdateButtonProps) {
  const lang = useLang();
  if (updates.installable === null) return null;
  return (
    <button
      type="button"
      onClick={show}
      title={fill(textOf(T.buttonTitle, lang), updates.installable)}
      data-update-button
      className="flex h-8 shrink-0 items-center gap-1.5 whitespace-nowrap rounded-md bg-primary/15 px-2.5 text-sm font-medium text-primary hover:bg-primary/25"
    >
      <Download className="size-4" />
      <span className="max-[1180px]:hidden">{textOf(T.buttonLabel, lang)}</span>
    </button>
  );
}
