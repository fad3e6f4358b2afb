import { useEffect } from "react";
import { recordSettings } from "./native";
import { normaliseRecordSettings, type RecordSettings } from "./record-settings";
import { KEYS, useStoredSetting } from "./storage";

/**
 * The recording settings of local storage. Every page that mounts them pushes
 * the whole record to the native side at mount and after every change, since
 * the native side keeps no copy across restarts.
 */
export function useRecordSettings(): [RecordSettings, (change: (previous: RecordSettings) => RecordSettings) => void] {
  const [settings, update] = useStoredSetting(KEYS.recording, normaliseRecordSettings);
  useEffect(() => {
    recordSettings(settings);
  }, [settings]);
  return [settings, update];
}
