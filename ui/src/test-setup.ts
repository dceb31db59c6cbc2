import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { ProtectedKeyStore } from "./storage/secureKeys";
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

// A page closed at a test's end stores the keys typed in it. Sealing takes
// its time, and on a loaded machine the write landed in the next test's
// storage: each test ends once its page's writes have.
const keyWrites = new Set<Promise<unknown>>();
const save = ProtectedKeyStore.prototype.save;
ProtectedKeyStore.prototype.save = function (this: ProtectedKeyStore) {
  const write = save.call(this);
  keyWrites.add(write);
  write.then(
    () => keyWrites.delete(write),
    () => keyWrites.delete(write),
  );
  return write;
};
afterEach(async () => {
  cleanup();
  await Promise.allSettled([...keyWrites]);
});
