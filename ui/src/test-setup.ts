import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { takeUnknownCalls } from "./test/contract";

// The machines running the suite are shared: a wait for the page ends when
// what it waits for is there, and a slow second under load is not a failure.
configure({ asyncUtilTimeout: 10_000 });

// A call whose form the backend has not been shown fails the test that made it.
afterEach(() => {
  const unknown = takeUnknownCalls();
  if (unknown.length > 0) {
    throw new Error(`calls not in src/test/contract/pageCalls.json (run scripts/record-page-contract.sh):\n${unknown.join("\n")}`);
  }
});
