// The tray's hooks mounted without the data layer: the mute and the tray's actions work, and
// the tray shows no apps. The data provider takes these hooks over with its own apps.
import { useMute, useTrayActions, useTrayPublisher, type TrayApp } from './tray-publisher';

const NO_APPS: readonly TrayApp[] = [];
const NO_READ = () => undefined;

export function TrayWithoutData() {
  const { muteUntil, setMute } = useMute();
  useTrayActions(NO_READ, muteUntil, setMute);
  useTrayPublisher(true, NO_APPS, muteUntil);
  return null;
}
