import { useEffect, useState } from "react";
import { invoke } from "./bridge";

type Outcome = { state: "waiting" } | { state: "ok"; text: string } | { state: "failed"; text: string };

/** Asks the backend for the installed tools' versions once and shows the answer as text. */
export function VersionProbe() {
  const [outcome, setOutcome] = useState<Outcome>({ state: "waiting" });

  useEffect(() => {
    let live = true;
    invoke<unknown>("get_tool_versions").then(
      (value) => live && setOutcome({ state: "ok", text: JSON.stringify(value, null, 2) }),
      (error: unknown) => live && setOutcome({ state: "failed", text: String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main>
      <h1>Parvo</h1>
      {outcome.state === "waiting" ? (
        <p>正在读取工具版本…</p>
      ) : (
        <pre data-testid="versions" data-state={outcome.state}>
          {outcome.text}
        </pre>
      )}
    </main>
  );
}
