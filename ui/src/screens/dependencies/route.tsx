// The Dependencies screen as the shell mounts it: toasts, cancel, reload and the tool report
// come from the shell's data.
import { useMemo } from 'react';
import { useData } from '../../app/provisional-data';
import DependenciesScreen from './DependenciesScreen';
import { DepsEnvContext, depsEnvFromShell } from './env';

export default function DependenciesRoute() {
  const data = useData();
  const env = useMemo(() => depsEnvFromShell(data), [data]);
  return (
    <DepsEnvContext.Provider value={env}>
      <DependenciesScreen />
    </DepsEnvContext.Provider>
  );
}
