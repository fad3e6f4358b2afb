import { Fragment } from "react";
import { ItemIcon } from "../../shared/components/Picture";
import { textOf, useLang } from "../../shared/texts";
import { clock } from "../player/format";
import { purchaseGroups } from "./build";
import type { MatchDetail } from "./detail-data";
import { RuneDisplay } from "./RuneDisplay";
import { SkillGrid } from "./SkillGrid";
import { T } from "./texts";

export function BuildTab({ detail }: { detail: MatchDetail }) {
  const lang = useLang();
  const groups = purchaseGroups(detail.purchases);
  return (
    <div className="flex flex-col gap-5" data-tab-body="build">
      <section>
        <h4 className="mb-2 text-sm">{textOf(T.purchaseOrder, lang)}</h4>
        <div className="flex flex-wrap items-center gap-2" data-purchases>
          {groups.map((g, i) => (
            <Fragment key={i}>
              {i > 0 && <span className="text-muted-foreground">›</span>}
              <span className="flex flex-col items-center gap-1 rounded-lg bg-surface-2/50 p-1.5">
                <span className="flex gap-0.5">
                  {g.items.map((item, j) => (
                    <ItemIcon key={j} item={item} className="size-7" />
                  ))}
                </span>
                <span className="num text-[10px] text-muted-foreground">{clock(g.seconds)}</span>
              </span>
            </Fragment>
          ))}
        </div>
      </section>
      <section>
        <h4 className="mb-2 text-sm">{textOf(T.skillOrder, lang)}</h4>
        <SkillGrid order={detail.skillOrder} />
      </section>
      <section>
        <h4 className="mb-2 text-sm">{textOf(T.runes, lang)}</h4>
        {detail.runes ? <RuneDisplay runes={detail.runes} /> : <p className="text-muted-foreground">{textOf(T.none, lang)}</p>}
      </section>
    </div>
  );
}
