// Sample card data, for opening the card page outside the window shell while designing it.
export const fixture = {
  generatedAt: '2026-01-01T00:00:00Z',
  apps: [],
};
