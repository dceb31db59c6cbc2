// A relay on 127.0.0.1 that answers Gemini's generateContent and
// streamGenerateContent with one fixed reply.
import { startStub } from "./support.mjs";

export const stubReply = "Parvo relay stub says hello";

const answer = {
  candidates: [{ content: { role: "model", parts: [{ text: stubReply }] }, finishReason: "STOP", index: 0 }],
  usageMetadata: { promptTokenCount: 1, candidatesTokenCount: 5, totalTokenCount: 6 },
};

export function startGeminiRelayStub() {
  return startStub((request, res) => {
    if (request.path.endsWith(":streamGenerateContent")) {
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      res.end(`data: ${JSON.stringify(answer)}\r\n\r\n`);
    } else if (request.path.endsWith(":generateContent")) {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(answer));
    } else {
      res.writeHead(404, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ error: { code: 404, message: "not served by the stub", status: "NOT_FOUND" } }));
    }
  });
}
