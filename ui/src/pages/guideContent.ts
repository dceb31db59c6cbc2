// The beginner's guide: fixed text, shown as it stands.
import { Bot, CodeXml, KeyRound, MonitorSmartphone, MousePointerClick, Rocket, Sparkles, Terminal, type LucideIcon } from "lucide-react";

export interface GuideStep {
  icon: LucideIcon;
  title: string;
  body: string;
  tip: string;
}

export const guideSteps: GuideStep[] = [
  {
    icon: MousePointerClick,
    title: "选工具并安装",
    body: "点标题栏的「工具管理」，用分类标签（命令行 / 智能体 / 桌面端 / 编辑器）或搜索框找到要用的工具。没装的工具卡片右下角有「一键安装」，点了会弹出一个黑色的命令行窗口自动下载安装，第一次可能会顺带装上 Node 等运行环境，等它跑完即可。",
    tip: "装完后 Parvo 会自动识别，卡片过几秒就从“未安装”变成“已安装”，无需手动操作；若长时间没变，再点右上角「刷新」或重启 Parvo。",
  },
  {
    icon: KeyRound,
    title: "填密钥",
    body: "点已安装工具的卡片，打开它的配置框，把中转密钥粘贴到密钥输入框里。还没有密钥的话，点输入框下方的链接打开中转官网，注册后在控制台创建一个密钥，复制回来粘贴即可。",
    tip: "密钥每个工具单独保存、互不影响；换工具要各填一次。",
  },
  {
    icon: Sparkles,
    title: "选模型并测试",
    body: "输入模型名（例如 claude-sonnet-4-6），或直接点下方的常用模型标签，然后点「测试」：提示成功就说明密钥和模型都能用；报错多半是这个密钥的套餐不包含该模型，换一个常用模型再测一次。",
    tip: "拿不准就用我们预填的默认模型，通常最稳。",
  },
  {
    icon: Rocket,
    title: "启动应用",
    body: "点配置框里的「启动工具」，会先写好配置再打开工具：命令行工具会打开一个终端，直接就能对话写代码；桌面端和编辑器会直接打开。",
    tip: "尽量从配置框的「启动工具」按钮启动，这样接入最稳定。",
  },
];

export const accessRoutes: { name: string; text: string }[] = [
  { name: "Velmar中转", text: "用我们的固定中转线路，一个密钥畅享多家模型（Claude / GPT / 通义 等），无需各家单独注册。新手默认用这个。" },
  { name: "官方接口", text: "直接用厂商自己的接口和密钥（如 Anthropic / OpenAI 官方）。已有官方账号的可切到这条。" },
];

export const toolKinds: { icon: LucideIcon; name: string; text: string }[] = [
  { icon: Terminal, name: "命令行", text: "在终端里对话写码，如 Claude Code、Codex CLI，最常用、最稳。" },
  { icon: Bot, name: "智能体", text: "能自己拆任务、连续多步完成开发的自治工具，部分需要额外环境。" },
  { icon: MonitorSmartphone, name: "桌面端", text: "图形界面的桌面 App，如 Claude / Codex 桌面端，安装包较大。" },
  { icon: CodeXml, name: "编辑器", text: "Cursor、VS Code 等 AI 代码编辑器，按说明在它自己设置里接入。" },
];

export const questions: { q: string; a: string }[] = [
  {
    q: "配好了却连不上 / 报模型错误？",
    a: "先在配置框点「测试」。若提示模型不可用，多半是该密钥套餐不含这个模型——换一个常用模型再测；用我们预填的默认模型通常最稳。",
  },
  { q: "安装时提示缺 winget / Node？", a: "去「本机环境」点检测，把缺的运行环境一键补上，再回来重新安装工具即可。" },
  {
    q: "某些工具安装很慢？",
    a: "标了「进阶」的工具需要 Rust / Go / Python 环境，安装会编译、比较慢，属正常；桌面端安装包较大（几百 MB），下载需要耐心等。",
  },
  {
    q: "密钥填错了 / 想换号？",
    a: "重新点开该工具的卡片，把密钥换成新的，再从配置框启动一次即可。每次写入都是合并配置，重复写入不会有副作用。",
  },
];
