// A relay on 127.0.0.1 that answers the OpenAI Responses API as far as Codex
// CLI needs it: a streamed POST /v1/responses with one fixed message. Every
// other path is answered 404 (and kept in the record like any request).
import { startStub } from "./support.mjs";

export const stubReply = "Parvo relay stub says hello";

function event(type, fields) {
  return `event: ${type}\ndata: ${JSON.stringify({ type, ...fields })}\n\n`;
}

function streamedReply(model) {
  const id = "resp_parvo_stub";
  const itemId = "msg_parvo_stub";
  const message = (status, text) => ({
    type: "message",
    id: itemId,
    role: "assistant",
    status,
    content: text === undefined ? [] : [{ type: "output_text", text, annotations: [] }],
  });
  const usage = {
    input_tokens: 1,
    input_tokens_details: { cached_tokens: 0 },
    output_tokens: 5,
    output_tokens_details: { reasoning_tokens: 0 },
    total_tokens: 6,
  };
  const response = (status, output) => ({ id, object: "response", model, status, output });
  return [
    event("response.created", { response: response("in_progress", []) }),
    event("response.output_item.added", { output_index: 0, item: message("in_progress") }),
    event("response.output_text.delta", { item_id: itemId, output_index: 0, content_index: 0, delta: stubReply }),
    event("response.output_item.done", { output_index: 0, item: message("completed", stubReply) }),
    event("response.completed", { response: { ...response("completed", [message("completed", stubReply)]), usage } }),
  ].join("");
}

export function startCodexRelayStub() {
  return startStub((request, res) => {
    if (request.method === "POST" && request.path === "/v1/responses") {
      let model = "";
      try {
        model = JSON.parse(request.body).model ?? "";
      } catch {
        // an unreadable body still gets the reply; the test looks at the record
      }
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      res.end(streamedReply(model));
    } else {
      res.writeHead(404, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ error: { message: "not served by the stub", type: "not_found" } }));
    }
  });
}
