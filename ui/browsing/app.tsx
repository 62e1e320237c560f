// Placeholder root view until the browsing window lands.
export function App() {
  return <div className="app-shell">Pictorium</div>;
}
