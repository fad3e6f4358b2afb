import { useEffect, useRef, useState } from "react";
import { Check, ClipboardCopy, FolderOpen } from "lucide-react";
import { Button, Card, Spinner } from "../../shared/components/layout";
import { copyText, diagnostic, inDesktop, logEvent, openLogs } from "../../shared/native";
import { fill, textOf, type Lang, type TextPair } from "../../shared/texts";
import { Row } from "./controls";
import { DIAGNOSTIC_LOG, S } from "./texts";

/** How long the copy button says the report was copied. */
export const COPIED_FOR_MS = 2_500;

export function DiagnosticCard({ lang }: { lang: Lang }) {
  const t = (pair: TextPair) => textOf(pair, lang);
  const [report, setReport] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    setRunning(true);
    try {
      const text = await diagnostic(lang);
      setReport(text);
      await copyText(text);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
    } catch (e) {
      // When only the copy failed, the report stays shown for the user to select.
      logEvent("warn", fill(DIAGNOSTIC_LOG, String(e)));
    } finally {
      setRunning(false);
    }
  };

  return (
    <Card title={t(S.diagnostic)} tone="blue">
      <Row label={t(S.trouble)} hint={t(S.troubleHint)} stacked>
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" disabled={!inDesktop} onClick={() => void openLogs().catch(() => {})}>
            <FolderOpen className="size-4" />
            {t(S.openLogs)}
          </Button>
          <Button variant="primary" disabled={!inDesktop || running} onClick={() => void copy()}>
            {running ? <Spinner className="size-4 text-primary-foreground" /> : copied ? <Check className="size-4" /> : <ClipboardCopy className="size-4" />}
            {copied ? t(S.diagnosticCopied) : t(S.copyDiagnostic)}
          </Button>
        </div>
      </Row>
      {report !== null && (
        <pre data-diagnostic-report className="mt-3 max-h-64 select-text overflow-auto whitespace-pre-wrap rounded-lg bg-surface-2 p-3 font-mono text-xs">
          {report}
        </pre>
      )}
    </Card>
  );
}
