import { claudeModels, geminiModels, gptModels, mixedModels, qwenModels } from "./models";
import { firstRelayEndpoint } from "./relays";
import { officialRoot, sharedSettings } from "./settings";

export interface OfficialEndpoint {
  baseUrl: string;
  models: string[];
}

export interface EditorTutorial {
  steps: string[];
  note: string;
}

export interface ToolDefinition {
  id: string;
  name: string;
  desc: string;
  defaultModel: string;
  modelChoices: string[];
  official?: OfficialEndpoint;
  advanced?: boolean;
  noModelConfig?: boolean;
  website?: string;
  tutorial?: EditorTutorial;
}

const anthropic: OfficialEndpoint = {
  baseUrl: officialRoot("anthropic"),
  models: ["claude-sonnet-5", "claude-opus-4-8", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"],
};
const openai: OfficialEndpoint = {
  baseUrl: officialRoot("openai"),
  models: ["gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.3-codex"],
};
const google: OfficialEndpoint = {
  baseUrl: officialRoot("google"),
  models: ["gemini-3.5-flash", "gemini-3.1-pro-preview", "gemini-2.5-pro"],
};
const dashscope: OfficialEndpoint = {
  baseUrl: officialRoot("dashscope"),
  models: ["qwen3-coder-next", "qwen3-coder-plus", "qwen3-coder-flash", "qwen3.7-max"],
};

const relay = firstRelayEndpoint;
const openVsx = sharedSettings.page.openVsx;

/** The Continue configuration every editor tutorial hands out. */
export const continueConfig = [
  "name: Velmar中转",
  "version: 0.0.1",
  "schema: v1",
  "models:",
  "  - name: Velmar中转",
  "    provider: openai",
  "    model: claude-sonnet-4-6 # 示例，换成中转支持的真实模型名",
  `    apiBase: ${relay}`,
  "    apiKey: 你的密钥 # 换成你的中转密钥",
  "    roles:",
  "      - chat",
  "      - edit",
  "      - apply",
].join("\n");

const wholeFileNote = "注意：要整份替换 config.yaml 的内容，不要追加（出现两段 models 会让 YAML 失效）；缩进只能用空格，不能用 Tab。";

function continueSteps(editor: string, market: string, vsixHint: string): string[] {
  return [
    `从工具卡片安装 ${editor} 并打开。`,
    `按 Ctrl + Shift + X 打开${market}，搜索 "Continue" 并安装（作者 Continue）。${vsixHint}`,
    "点左侧的 Continue 图标（∞）打开聊天面板；弹出的登录提示可以忽略。",
    "在聊天面板的配置菜单里，点 \"Local Config\" 旁的齿轮打开 config.yaml（也可以用记事本打开 %USERPROFILE%\\.continue\\config.yaml）。",
    `删除里面的全部内容，换成下面这段 Continue 配置：\n${continueConfig}`,
    "按 Ctrl + S 保存（Continue 会自动重新加载），然后在模型菜单里选择 \"Velmar中转\"。",
  ];
}

const openVsxHint = `若搜不到（该编辑器使用 Open VSX 插件源），请到 ${openVsx} 上 Continue 的页面下载 .vsix 文件，拖进插件面板。`;

export const toolDefinitions: ToolDefinition[] = [
  { id: "claude", name: "Claude Code", desc: "Anthropic 官方终端编程助手，能通读整个项目、跨多文件改代码。", defaultModel: "claude-sonnet-5", modelChoices: claudeModels, official: anthropic },
  { id: "codex", name: "Codex CLI", desc: "OpenAI 官方命令行编程助手，在终端里对话写码、跑命令。", defaultModel: "gpt-5.5", modelChoices: gptModels, official: openai },
  { id: "gemini", name: "Gemini CLI", desc: "Google 官方命令行助手，超长上下文，适合大仓库通读。", defaultModel: "gemini-3.5-flash", modelChoices: geminiModels, official: google },
  { id: "opencode", name: "OpenCode", desc: "开源多模型终端编程助手，自由切换各家模型。", defaultModel: "gpt-5.5", modelChoices: mixedModels },
  { id: "qwencode", name: "Qwen Code", desc: "阿里通义千问命令行编程工具，中文友好。", defaultModel: "qwen3.5-plus", modelChoices: qwenModels, official: dashscope },
  { id: "codebuddy", name: "CodeBuddy Code", desc: "腾讯云官方命令行编程助手，支持自定义模型、可接中转。", defaultModel: "gpt-5.5", modelChoices: mixedModels },
  { id: "deepseekharness", name: "DeepSeek Harness", desc: "DeepSeek 官方开源智能体运行时，提供本地 Web UI，可在工作区内执行多步骤任务。", defaultModel: "deepseek-v4-pro", modelChoices: mixedModels },
  { id: "openclaw", name: "OpenClaw", desc: "开源自治编程智能体，自己拆任务、连续多步完成开发。", defaultModel: "claude-sonnet-5", modelChoices: mixedModels },
  { id: "zeroclaw", name: "ZeroClaw", desc: "轻量自治智能体（Rust 实现），追求极速与低占用。", defaultModel: "gpt-5.5", modelChoices: mixedModels, advanced: true },
  { id: "picoclaw", name: "PicoClaw", desc: "极简自治智能体（Go 实现），单文件、易部署。", defaultModel: "gpt-5.5", modelChoices: mixedModels, advanced: true },
  { id: "nanobot", name: "Nanobot", desc: "可编排的多智能体框架，组合多个角色协作。", defaultModel: "gpt-5.5", modelChoices: mixedModels, advanced: true },
  { id: "hermes", name: "Hermes Agent", desc: "NousResearch 出品的自治智能体（Python）。", defaultModel: "gpt-5.5", modelChoices: mixedModels, advanced: true },
  { id: "claudedesktop", name: "Claude 桌面端", desc: "Claude 官方桌面 App，可接入中转。配置时会把可选模型整份写入桌面端的模型选择器（输入框里的是默认模型），重启桌面端后即可在里面切换。", defaultModel: "claude-sonnet-5", modelChoices: claudeModels },
  { id: "codexdesktop", name: "Codex (ChatGPT)", desc: "Codex 官方桌面 App，与命令行共用配置。注意：2026 年 7 月起 Codex 已并入 ChatGPT，安装或更新后应用的名称和图标可能显示为 ChatGPT，属正常现象，功能就是 Codex。", defaultModel: "gpt-5.5", modelChoices: gptModels, official: openai },
  { id: "workbuddy", name: "WorkBuddy", desc: "腾讯云桌面 AI 办公 Agent，能理解、规划并执行复杂任务；与 CodeBuddy 共用 models.json，可接中转。", defaultModel: "gpt-5.5", modelChoices: mixedModels },
  {
    id: "clawx", name: "ClawX", desc: "小龙虾 ClawX —— OpenClaw 的桌面图形版（内嵌 OpenClaw）。全程图形界面、不用敲终端，最适合电脑小白；可在它界面里接入中转。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.clawx,
    tutorial: {
      steps: [
        "从工具卡片一键安装 ClawX（约 260 MB），装好后打开。",
        "首次打开会进入 \"Setup Wizard\"，走到 \"AI Provider\" 这一步；以后也可以在 Settings → AI Providers 里设置。",
        "点 \"Add\"，服务商类型选 \"Custom\"（OpenAI 兼容）。",
        `填写：Base URL = ${relay}（必须以 /v1 结尾）；API Key = 你的中转密钥；Model = 中转支持的真实模型名，例如 gpt-5.5。`,
        "保存后用向导的 \"Verification\" 步骤或服务商页面的测试按钮验证，再把它设为默认模型。",
      ],
      note: "ClawX 跟随系统语言，菜单可能显示为中文名称；它把密钥存在系统钥匙串里、在自己的设置面板中管理，所以 Parvo 无法像命令行工具那样替它写配置，需要按上面的步骤手动添加 Custom 服务商。ClawX 内嵌 OpenClaw，无需另外安装。",
    },
  },
  {
    id: "qoder", name: "Qoder", desc: "阿里 AI 编程 IDE（VSCode 内核），账号登录、模型自动调度。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.qoder,
    tutorial: {
      steps: [
        "安装 Qoder 并登录账号。",
        "打开 Qoder → Settings → \"Models / 模型\" 面板。",
        "点 \"+ Add / 添加\"，从内置列表里选一家服务商（阿里云百炼、DeepSeek、Z.ai、Kimi、MiniMax、Xiaomi MIMO），填入该服务商自己的 API Key。",
        "Qoder 会自行验证连接，通过后即可在聊天里选用该模型。",
      ],
      note: "Qoder 只接受内置服务商及其自己的密钥，不能填自定义地址，因此【无法接入Velmar中转】。想用中转，建议改用 VS Code、Windsurf 或 Trae 配合 Continue 插件。",
    },
  },
  {
    id: "cursor", name: "Cursor", desc: "流行的 AI 代码编辑器，按说明把聊天接到中转线路。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.cursor,
    tutorial: {
      steps: [
        "按 Ctrl + , 打开设置，进入 \"Models\"。",
        "展开 \"API Keys\"，打开 \"OpenAI API Key\" 开关并粘贴你的中转密钥。",
        `勾选 \"Override OpenAI Base URL\"，填入 ${relay}。`,
        "在模型输入框里输入中转的模型名（例如 claude-sonnet-4-6），点 \"Add Custom Model\"。",
        "点 \"Verify\" 验证。",
      ],
      note: "自定义地址只对聊天（Ctrl+L）生效；Composer、补全和 Agent 仍走 Cursor 自己的后端，无法使用中转。想让编辑和补全也走中转，请安装 Continue 插件，并按 VS Code 教程写好 ~/.continue/config.yaml。",
    },
  },
  {
    id: "vscode", name: "VS Code", desc: "微软 VS Code 编辑器，配合 AI 插件使用。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.vscode,
    tutorial: { steps: continueSteps("VS Code", "扩展面板", ""), note: wholeFileNote },
  },
  {
    id: "windsurf", name: "Windsurf", desc: "Codeium 出品的 AI 代码编辑器。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.windsurf,
    tutorial: {
      steps: continueSteps("Windsurf", "扩展面板", openVsxHint),
      note: `Windsurf 自带的密钥设置只接受 Anthropic，内置的 Cascade 智能体始终走官方后端，所以请用 Continue 接中转。${wholeFileNote}`,
    },
  },
  {
    id: "trae", name: "Trae", desc: "字节跳动出品的 AI 代码编辑器（国际版）。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.trae,
    tutorial: {
      steps: continueSteps("Trae", "插件市场", `${openVsxHint}（也可以在面板菜单里选 "从 VSIX 安装"。）`),
      note: `Trae 内置的 AI 只提供固定的模型列表，不能填自定义地址，所以请用 Continue 接中转。${wholeFileNote}`,
    },
  },
  {
    id: "traecn", name: "Trae 国内版", desc: "字节跳动 Trae 国内版，AI 代码编辑器。",
    defaultModel: "", modelChoices: [], noModelConfig: true, website: sharedSettings.page.websites.traecn,
    tutorial: {
      steps: continueSteps("Trae 国内版", "插件市场", `${openVsxHint}（也可以在面板菜单里选 "从 VSIX 安装"。）`),
      note: `若插件市场打不开，请在设置里把 extensionMarketUrl 设为 ${openVsx}。Trae 内置的 AI 只提供固定的模型列表，不能填自定义地址，所以请用 Continue 接中转。${wholeFileNote}`,
    },
  },
];

export function findToolDefinition(id: string | null | undefined): ToolDefinition | undefined {
  if (!id) return undefined;
  return toolDefinitions.find((t) => t.id === id);
}

/** Tools whose broken install the cards offer to repair. */
export const repairableTools = ["claude", "codex", "gemini", "opencode", "openclaw", "deepseekharness", "qwencode", "codebuddy"];
