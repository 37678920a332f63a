// The design system of the main window: icons, marks, state widgets, charts and page layout.
export * from './attrs';
export * from './charts';
export * from './chips';
export * from './controls';
export * from './error-hint';
export * from './figures';
export * from './icons';
export * from './illustration';
export * from './layout';
export * from './marks';
export * from './menu-button';
export * from './names';
export * from './notices';
export * from './phase';
export * from './tabs';
export * from './tone';
