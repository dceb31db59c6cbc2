import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./fonts.css";
import { VersionProbe } from "./VersionProbe";

document.title = "Parvo";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <VersionProbe />
  </StrictMode>,
);
