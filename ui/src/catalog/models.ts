export const claudeModels = ["claude-sonnet-5", "claude-opus-4-8", "claude-sonnet-4-6", "claude-opus-4-7", "claude-haiku-4-5-20251001"];
export const gptModels = ["gpt-5.5", "gpt-5.4", "gpt-5.4-mini"];
export const geminiModels = ["gemini-3.5-flash", "gemini-3.1-pro-preview", "gemini-2.5-pro"];
export const qwenModels = ["qwen3.5-plus", "qwen-plus"];
export const mixedModels = ["gpt-5.5", "claude-sonnet-5", "glm-5", "deepseek-v4-pro", "deepseek-v4-flash"];
