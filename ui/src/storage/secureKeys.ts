// API keys never reach local storage in clear: each map is sealed with
// AES-GCM under a non-extractable key that lives in IndexedDB of the page's
// own origin. Without WebCrypto or IndexedDB nothing is written at all.
import { readLocal, stringEntries, writeLocal } from "./local";

export type KeyMap = Record<string, string>;

const sealedPrefix = "pv1:";
const dbName = "parvo-secrets";
const storeName = "keys";
const keyId = "local-keys";

let cryptoKeyPromise: Promise<CryptoKey> | null = null;

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(dbName, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(storeName);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function isCryptoKey(v: unknown): v is CryptoKey {
  return typeof v === "object" && v !== null && "algorithm" in v && "usages" in v;
}

async function loadOrCreateKey(): Promise<CryptoKey> {
  const db = await openDb();
  try {
    const existing = await request(db.transaction(storeName).objectStore(storeName).get(keyId));
    if (isCryptoKey(existing)) return existing;
    const fresh = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
    // add() refuses to replace a key that another tab stored meanwhile.
    try {
      await request(db.transaction(storeName, "readwrite").objectStore(storeName).add(fresh, keyId));
      return fresh;
    } catch {
      const stored = await request(db.transaction(storeName).objectStore(storeName).get(keyId));
      if (isCryptoKey(stored)) return stored;
      throw new Error("key store unavailable");
    }
  } finally {
    db.close();
  }
}

function cryptoKey(): Promise<CryptoKey> {
  if (!cryptoKeyPromise) {
    cryptoKeyPromise = loadOrCreateKey().catch((e) => {
      cryptoKeyPromise = null;
      throw e;
    });
  }
  return cryptoKeyPromise;
}

/** Forgets the cached key handle (tests reset IndexedDB between cases). */
export function resetKeyCache(): void {
  cryptoKeyPromise = null;
}

function toBase64(bytes: Uint8Array): string {
  let s = "";
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const s = atob(text);
  const out = new Uint8Array(new ArrayBuffer(s.length));
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

export async function seal(map: KeyMap): Promise<string> {
  const key = await cryptoKey();
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const plain = new TextEncoder().encode(JSON.stringify(map));
  const cipher = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, plain));
  return `${sealedPrefix}${toBase64(iv)}:${toBase64(cipher)}`;
}

async function unseal(text: string): Promise<KeyMap> {
  const [ivText, cipherText] = text.slice(sealedPrefix.length).split(":");
  const key = await cryptoKey();
  const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: fromBase64(ivText) }, key, fromBase64(cipherText));
  return stringEntries(JSON.parse(new TextDecoder().decode(plain)));
}

/** Reads a key map; a map stored in clear by an earlier version is read too. */
export async function readKeyMap(storageKey: string): Promise<KeyMap> {
  const text = readLocal(storageKey);
  if (!text) return {};
  try {
    if (text.startsWith(sealedPrefix)) return await unseal(text);
    return stringEntries(JSON.parse(text));
  } catch {
    return {};
  }
}

export async function writeKeyMap(storageKey: string, map: KeyMap): Promise<void> {
  try {
    writeLocal(storageKey, await seal(map));
  } catch {
    // no protection available: keep the keys in memory only
  }
}

/**
 * One store per key map. Writes run one after another, each sealing the map
 * as it stands when the write runs, so a burst of keystrokes always ends with
 * the last text stored; writes wait for the first read so they cannot replace
 * stored keys that have not been loaded yet.
 */
export class ProtectedKeyStore {
  private queue: Promise<unknown>;
  private readonly loaded: Promise<KeyMap>;

  constructor(
    private readonly storageKey: string,
    private readonly current: () => KeyMap,
  ) {
    this.loaded = readKeyMap(storageKey);
    this.queue = this.loaded;
  }

  load(): Promise<KeyMap> {
    return this.loaded;
  }

  save(): Promise<void> {
    const next = this.queue.then(() => writeKeyMap(this.storageKey, this.current()));
    this.queue = next.catch(() => undefined);
    return next;
  }

  /** Resolves once every write asked for so far has ended. */
  settled(): Promise<unknown> {
    return this.queue;
  }
}
