import { Cpu, GraduationCap, Newspaper, Server, type LucideIcon } from "lucide-react";

export type PageId = "news" | "apps" | "localLlm" | "courses";

export interface PageEntry {
  id: PageId;
  label: string;
  kicker: string;
  icon: LucideIcon;
}

export const pageEntries: PageEntry[] = [
  { id: "news", label: "状态总览", kicker: "PULSE", icon: Newspaper },
  { id: "apps", label: "工具管理", kicker: "STUDIO", icon: Cpu },
  { id: "localLlm", label: "本机环境", kicker: "RUNTIME", icon: Server },
  { id: "courses", label: "新手说明", kicker: "ACADEMY", icon: GraduationCap },
];

export interface CategoryTab {
  key: string;
  label: string;
}

export const categoryTabs: CategoryTab[] = [
  { key: "all", label: "全部" },
  { key: "CLI Code", label: "命令行" },
  { key: "Agents", label: "智能体" },
  { key: "Desktop", label: "桌面端" },
  { key: "IDE", label: "编辑器" },
];

export function categoryLabel(category: string): string {
  return categoryTabs.find((t) => t.key === category && t.key !== "all")?.label ?? category;
}
