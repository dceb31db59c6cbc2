// A relay on 127.0.0.1 that answers Gemini's generateContent and
// streamGenerateContent with one fixed reply and keeps every request it got.
import { createServer } from "node:http";

export const stubReply = "Parvo relay stub says hello";

const answer = {
  candidates: [{ content: { role: "model", parts: [{ text: stubReply }] }, finishReason: "STOP", index: 0 }],
  usageMetadata: { promptTokenCount: 1, candidatesTokenCount: 5, totalTokenCount: 6 },
};

export async function startGeminiRelayStub() {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, "http://stub");
      requests.push({ method: req.method, path: url.pathname, headers: req.headers, body: Buffer.concat(chunks).toString("utf8") });
      if (url.pathname.endsWith(":streamGenerateContent")) {
        res.writeHead(200, { "Content-Type": "text/event-stream" });
        res.end(`data: ${JSON.stringify(answer)}\r\n\r\n`);
      } else if (url.pathname.endsWith(":generateContent")) {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify(answer));
      } else {
        res.writeHead(404, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ error: { code: 404, message: "not served by the stub", status: "NOT_FOUND" } }));
      }
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
