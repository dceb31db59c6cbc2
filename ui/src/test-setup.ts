import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { takeUnknownCalls } from "./test/contract";

// A call whose form the backend has not been shown fails the test that made it.
afterEach(() => {
  const unknown = takeUnknownCalls();
  if (unknown.length > 0) {
    throw new Error(`calls not in src/test/contract/pageCalls.json (run scripts/record-page-contract.sh):\n${unknown.join("\n")}`);
  }
});
