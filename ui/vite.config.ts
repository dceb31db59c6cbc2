import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defineConfig, type Plugin } from "vitest/config";

const require = createRequire(import.meta.url);

// The page's fonts, served under /fonts/: asset name → file of a font package
// (or of the system, for Noto Sans, which Debian ships).
const fonts: Record<string, string> = {
  "inter-400.woff2": "@fontsource/inter/files/inter-latin-400-normal.woff2",
  "inter-500.woff2": "@fontsource/inter/files/inter-latin-500-normal.woff2",
  "inter-600.woff2": "@fontsource/inter/files/inter-latin-600-normal.woff2",
  "inter-700.woff2": "@fontsource/inter/files/inter-latin-700-normal.woff2",
  "HankenGrotesk.woff2": "@fontsource-variable/hanken-grotesk/files/hanken-grotesk-latin-wght-normal.woff2",
  "CascadiaMono-Regular.woff2": "@fontsource/cascadia-code/files/cascadia-code-latin-400-normal.woff2",
  "Lora-BoldItalic.woff2": "@fontsource/lora/files/lora-latin-700-italic.woff2",
  "NotoSans-Bold.ttf": "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
};

// Fonts cut to the characters of the built page (Noto Sans Bold is 516 KB whole).
const subsetFonts = new Set(["NotoSans-Bold.ttf"]);

function fontPath(name: string): string {
  const source = fonts[name];
  return source.startsWith("/") ? source : require.resolve(source);
}

function fontFile(name: string): Buffer {
  return readFileSync(fontPath(name));
}

function subsetFont(name: string, text: string): Buffer {
  const dir = mkdtempSync(join(tmpdir(), "parvo-font-"));
  try {
    writeFileSync(join(dir, "text.txt"), text);
    execFileSync(join(import.meta.dirname, "scripts", "subset-font.sh"), [fontPath(name), join(dir, "text.txt"), join(dir, name)], { stdio: ["ignore", "ignore", "inherit"] });
    return readFileSync(join(dir, name));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Copies the fonts into the build and serves them (whole) in development, so
// that no copy of a packaged font lives in the source tree.
function pageFonts(): Plugin {
  return {
    name: "parvo-fonts",
    enforce: "post",
    generateBundle(_, bundle) {
      // Every text the page can draw is in its script, style sheet or page.
      const text = Object.values(bundle)
        .map((o) => (o.type === "chunk" ? o.code : typeof o.source === "string" ? o.source : ""))
        .join("");
      for (const name of Object.keys(fonts)) {
        const source = subsetFonts.has(name) ? subsetFont(name, text) : fontFile(name);
        this.emitFile({ type: "asset", fileName: `fonts/${name}`, source });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = req.url?.startsWith("/fonts/") ? req.url.slice(7).split("?")[0] : "";
        if (!Object.hasOwn(fonts, name)) return next();
        res.setHeader("Content-Type", name.endsWith(".ttf") ? "font/ttf" : "font/woff2");
        res.end(fontFile(name));
      });
    },
  };
}

export default defineConfig({
  plugins: [pageFonts()],
  oxc: { jsx: { runtime: "automatic" } },
  // The page imports the shared settings file from the repository root.
  server: { port: 3010, strictPort: true, fs: { allow: [".."] } },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    // Every asset is compiled into the program: nothing is inlined as data.
    assetsInlineLimit: 0,
    rolldownOptions: { output: { codeSplitting: false, assetFileNames: "assets/index-[hash][extname]" } },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    // The machines running the suite are shared: a slow start is not a failure.
    testTimeout: 20_000,
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
