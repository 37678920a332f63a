// The pages may not carry inline style attributes; what they set at run time goes into rules
// of their own stylesheet, changed through the style object model.

/** The first stylesheet of the page's own origin whose rules can be read and changed. */
export function ownSheet(): CSSStyleSheet | null {
  for (const sheet of Array.from(document.styleSheets)) {
    try {
      if (sheet.href && new URL(sheet.href, location.href).origin !== location.origin) continue;
      void sheet.cssRules;
      return sheet;
    } catch {
      // A sheet whose rules cannot be read is not ours to change.
    }
  }
  return null;
}
