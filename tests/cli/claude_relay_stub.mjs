// A relay on 127.0.0.1 that speaks as much of the Anthropic Messages API as
// Claude Code's print mode calls: POST /v1/messages, streamed as server-sent
// events when asked, with one fixed reply. Everything else is 404.
import { startStub } from "./support.mjs";

export const stubReply = "Parvo relay stub says hello";

function message(model, content, stopReason) {
  return {
    id: "msg_parvo_stub",
    type: "message",
    role: "assistant",
    model,
    content,
    stop_reason: stopReason,
    stop_sequence: null,
    usage: { input_tokens: 1, output_tokens: stopReason ? 5 : 1 },
  };
}

function stream(res, model) {
  res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
  const send = (type, fields) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...fields })}\n\n`);
  send("message_start", { message: message(model, [], null) });
  send("content_block_start", { index: 0, content_block: { type: "text", text: "" } });
  send("content_block_delta", { index: 0, delta: { type: "text_delta", text: stubReply } });
  send("content_block_stop", { index: 0 });
  send("message_delta", { delta: { stop_reason: "end_turn", stop_sequence: null }, usage: { output_tokens: 5 } });
  send("message_stop", {});
  res.end();
}

function json(res, status, value) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
}

export function startClaudeRelayStub() {
  return startStub((request, res) => {
    if (request.method === "POST" && request.path === "/v1/messages") {
      let body;
      try {
        body = JSON.parse(request.body);
      } catch {
        return json(res, 400, { type: "error", error: { type: "invalid_request_error", message: "body is not JSON" } });
      }
      if (body.stream) return stream(res, body.model);
      return json(res, 200, message(body.model, [{ type: "text", text: stubReply }], "end_turn"));
    }
    json(res, 404, { type: "error", error: { type: "not_found_error", message: "not served by the stub" } });
  });
}
