import { useState } from "react";

type Stage = "svg" | "png" | "none";

/** The tool's SVG icon, then its PNG, then nothing (the empty tile stays). */
export function ToolIcon({ id, className, pngFallback = true }: { id: string; className?: string; pngFallback?: boolean }) {
  // The stage belongs to one id; a new id starts again from the SVG. Keeping
  // the id with the stage (instead of resetting it in an effect) means an
  // early load error can never be undone by a late reset.
  const [shown, setShown] = useState<{ id: string; stage: Stage }>({ id, stage: "svg" });
  const stage: Stage = shown.id === id ? shown.stage : "svg";
  if (stage === "none") return null;
  return (
    <img
      className={className}
      src={`/icons/tools/${id}.${stage}`}
      alt=""
      draggable={false}
      onError={() => setShown({ id, stage: stage === "svg" && pngFallback ? "png" : "none" })}
    />
  );
}
