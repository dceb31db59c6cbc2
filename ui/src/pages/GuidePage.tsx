import { CircleHelp, Lightbulb, Rocket } from "lucide-react";
import { EditorTutorials } from "./EditorTutorials";
import { GuideSection } from "./GuideSection";
import { accessRoutes, guideSteps, questions, toolKinds } from "./guideContent";
import "../styles/pages.css";

export function GuidePage() {
  return (
    <div className="guide">
      <div className="guide-banner">
        <div className="solid-tile">
          <Rocket size={20} />
        </div>
        <div>
          <div className="banner-title">四步上手，几分钟用起来</div>
          <div className="banner-text">
            整个流程就一条线：<b>{" 选工具 → 填密钥 → 选模型 → 启动"}</b>。下面每一步都有详细说明，照着做就行。
          </div>
        </div>
      </div>

      <GuideSection label="详细步骤">
        <ol className="guide-grid two">
          {guideSteps.map((s, i) => (
            <li key={s.title} className="pv-card step-card">
              <div className="step-side">
                <div className="accent-tile small">
                  <s.icon size={17} />
                </div>
                <span className="step-no mono">{String(i + 1).padStart(2, "0")}</span>
              </div>
              <div className="step-main">
                <div className="step-title">{s.title}</div>
                <div className="step-body">{s.body}</div>
                <div className="step-tip">
                  <Lightbulb size={14} className="accent-icon" />
                  <span>{s.tip}</span>
                </div>
              </div>
            </li>
          ))}
        </ol>
      </GuideSection>

      <GuideSection label="两条接入线路">
        <div className="guide-grid two">
          {accessRoutes.map((r) => (
            <div key={r.name} className="pv-card route-card">
              <div className="route-name">{r.name}</div>
              <div className="guide-text">{r.text}</div>
            </div>
          ))}
        </div>
      </GuideSection>

      <GuideSection label="工具分类怎么选">
        <div className="guide-grid two">
          {toolKinds.map((k) => (
            <div key={k.name} className="pv-card kind-card">
              <div className="elevated-tile">
                <k.icon size={16} />
              </div>
              <div>
                <div className="kind-name">{k.name}</div>
                <div className="guide-text">{k.text}</div>
              </div>
            </div>
          ))}
        </div>
      </GuideSection>

      <GuideSection label="常见问题">
        <div className="guide-grid two faq">
          {questions.map((f) => (
            <div key={f.q} className="pv-card faq-card">
              <div className="faq-q">
                <CircleHelp size={16} className="accent-icon" />
                {f.q}
              </div>
              <div className="faq-a guide-text">{f.a}</div>
            </div>
          ))}
        </div>
      </GuideSection>

      <EditorTutorials />
    </div>
  );
}
