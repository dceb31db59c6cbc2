import "../test/browserApis";
import { beforeEach, describe, expect, it } from "vitest";
import { ProtectedKeyStore, readKeyMap, resetKeyCache, writeKeyMap } from "./secureKeys";

beforeEach(() => {
  localStorage.clear();
  resetKeyCache();
});

describe("protected key maps", () => {
  it("stores keys sealed and reads them back", async () => {
    await writeKeyMap("parvo.relayKeys", { claude: "sk-secret-123" });
    const stored = localStorage.getItem("parvo.relayKeys")!;
    expect(stored).not.toContain("sk-secret-123");
    expect(stored.startsWith("pv1:")).toBe(true);
    resetKeyCache(); // a new page load finds the key in IndexedDB again
    expect(await readKeyMap("parvo.relayKeys")).toEqual({ claude: "sk-secret-123" });
  });

  it("reads a map stored in clear by an earlier version and seals it at the next write", async () => {
    localStorage.setItem("parvo.officialKeys", JSON.stringify({ codex: "sk-old", bad: 3 }));
    let map: Record<string, string> = {};
    const store = new ProtectedKeyStore("parvo.officialKeys", () => map);
    map = { ...(await store.load()), gemini: "sk-new" };
    expect(map).toEqual({ codex: "sk-old", gemini: "sk-new" });
    await store.save();
    expect(localStorage.getItem("parvo.officialKeys")).not.toContain("sk-old");
    expect(await readKeyMap("parvo.officialKeys")).toEqual({ codex: "sk-old", gemini: "sk-new" });
  });

  it("ends a burst of writes with the last text", async () => {
    let map: Record<string, string> = {};
    const store = new ProtectedKeyStore("parvo.korvelKeys", () => map);
    const typed = "sk-abcdefgh";
    for (let i = 1; i <= typed.length; i++) {
      map = { nanobot: typed.slice(0, i) };
      void store.save();
    }
    await store.settled();
    expect(await readKeyMap("parvo.korvelKeys")).toEqual({ nanobot: typed });
  });

  it("treats unreadable sealed text as no keys", async () => {
    localStorage.setItem("parvo.relayKeys", "pv1:AAAA:BBBB");
    expect(await readKeyMap("parvo.relayKeys")).toEqual({});
  });
});
