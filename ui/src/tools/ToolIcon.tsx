import { useEffect, useState } from "react";

/** The tool's SVG icon, then its PNG, then nothing (the empty tile stays). */
export function ToolIcon({ id, className, pngFallback = true }: { id: string; className?: string; pngFallback?: boolean }) {
  const [stage, setStage] = useState<"svg" | "png" | "none">("svg");
  useEffect(() => setStage("svg"), [id]);
  if (stage === "none") return null;
  return (
    <img
      className={className}
      src={`/icons/tools/${id}.${stage}`}
      alt=""
      draggable={false}
      onError={() => setStage(stage === "svg" && pngFallback ? "png" : "none")}
    />
  );
}
