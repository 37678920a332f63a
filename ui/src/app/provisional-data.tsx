// The shell's way into the data layer: every shell file takes `DataProvider`, `useData` and
// `useReadState` from this one module.
export { DataProvider, useData, useReaderFigures } from '../data/provider';
export { useReadBusy, useReadState } from '../data/hooks';
