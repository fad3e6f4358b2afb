import { useCallback, useEffect, useRef, useState } from "react";
import { inDesktop, onRecordLibrary, recordLibrary, type RecordLibrary } from "../../shared/native";
import { normaliseRecordSettings, type RecordSettings } from "../../shared/record-settings";
import { KEYS, useStoredSetting } from "../../shared/storage";
import { readLibrary } from "./library";

export interface LibraryState {
  library: RecordLibrary | null;
  failed: boolean;
  reload: () => void;
}

/**
 * The recordings folder's listing, asked at mount, when `folder` changes and on
 * every `record-library`. Only the newest answer counts; a failure keeps the
 * last listing but raises the failure flag until the next answer.
 */
export function useLibrary(folder: string): LibraryState {
  const [library, setLibrary] = useState<RecordLibrary | null>(null);
  const [failed, setFailed] = useState(false);
  const asked = useRef(0);
  const reload = useCallback(() => {
    if (!inDesktop) return;
    const ask = ++asked.current;
    recordLibrary().then(
      (raw) => {
        if (ask !== asked.current) return;
        setLibrary(readLibrary(raw));
        setFailed(false);
      },
      () => {
        if (ask === asked.current) setFailed(true);
      },
    );
  }, []);
  useEffect(reload, [reload, folder]);
  useEffect(() => onRecordLibrary(reload), [reload]);
  return { library, failed, reload };
}

/** The recording settings, read only: the pages that mount `useRecordSettings` push them. */
export function useStoredRecordSettings(): RecordSettings {
  return useStoredSetting(KEYS.recording, normaliseRecordSettings)[0];
}
