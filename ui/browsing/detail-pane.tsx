import { Copy, Download, Heart, Info } from "lucide-react";
import { useState, type RefObject } from "react";
import type { AnimatedEmojiEntry, EmojiRecord } from "../catalogue";
import { animatedEmojiGifUrl, downloadFileName, gifResourceUrl, platformPreviewUrl } from "../services/addresses";
import {
  ANIMATED_DOWNLOAD_SUFFIX,
  GIF_RESOURCES,
  PLATFORM_PREVIEWS,
  type GifResource,
  type PlatformPreview,
} from "./constants";

// Keywords shown under the names: Chinese first, then English.
const SHOWN_TAG_COUNT = 10;

// Built once: React skips an element it has seen before, and every selection renders these anew.
const COPY_ICON = <Copy size={18} />;
const HEART_ICON = <Heart size={18} fill="none" />;
const FILLED_HEART_ICON = <Heart size={18} fill="currentColor" />;
const DOWNLOAD_ICON = <Download size={15} />;
const HINT_ICON = <Info size={28} />;
const GIF_INFO_ICON = <Info size={13} />;

export interface DetailPaneProps {
  paneRef: RefObject<HTMLElement>;
  selectedEmoji: EmojiRecord | null;
  extrasVisible: boolean;
  animatedEntry: AnimatedEmojiEntry | null;
  favorites: readonly string[];
  // Adds or removes by what `favorites` holds; rejects when the favourites cannot be read.
  toggleFavorite: (hexcode: string) => Promise<void>;
  copyEmoji: (record: EmojiRecord, options?: { recordRecent?: boolean }) => Promise<void>;
  downloadGif: (url: string, filename: string) => Promise<void>;
}

// The right-hand column: the selected emoji, its names, keywords and skin tones, and a moment after
// the selection settles its extras (platform previews, the animated version, two GIF versions).
export function DetailPane({ paneRef, selectedEmoji, ...rest }: DetailPaneProps) {
  return (
    <aside className="detail-pane" ref={paneRef}>
      {selectedEmoji ? (
        <SelectedEmoji record={selectedEmoji} {...rest} />
      ) : (
        <div className="detail-empty">
          {HINT_ICON}
          <span>点击 emoji 后会显示详情</span>
        </div>
      )}
    </aside>
  );
}

type SelectedEmojiProps = Omit<DetailPaneProps, "paneRef" | "selectedEmoji"> & { record: EmojiRecord };

function SelectedEmoji({
  record,
  extrasVisible,
  animatedEntry,
  favorites,
  toggleFavorite,
  copyEmoji,
  downloadGif,
}: SelectedEmojiProps) {
  const { hexcode } = record;
  const name = record.labelZh || record.labelEn;
  const favorite = favorites.includes(hexcode);
  const favoriteLabel = favorite ? "取消收藏" : "收藏";
  const tags = [...record.tagsZh, ...record.tagsEn].slice(0, SHOWN_TAG_COUNT);

  return (
    <>
      <div className="detail-emoji" key={hexcode}>
        {record.emoji}
      </div>
      <div className="detail-icon-actions">
        <button type="button" className="detail-icon-button" title="复制" aria-label="复制" onClick={() => void copyEmoji(record)}>
          {COPY_ICON}
        </button>
        <button
          type="button"
          className="detail-icon-button"
          title={favoriteLabel}
          aria-label={favoriteLabel}
          // A favourites list that cannot be read changes nothing and shows nothing.
          onClick={() => void toggleFavorite(hexcode).catch(() => undefined)}
        >
          {favorite ? FILLED_HEART_ICON : HEART_ICON}
        </button>
      </div>
      <h2>{name}</h2>
      <p>{record.labelEn}</p>
      <dl>
        <div>
          <dt>标签</dt>
          <dd>{tags.length > 0 ? tags.join(" / ") : "无"}</dd>
        </div>
      </dl>
      {record.skins.length > 0 && (
        <div className="skin-section">
          <div className="skin-heading">肤色变体</div>
          <div className="skin-list">
            {record.skins.map((skin) => (
              <button type="button" key={skin.hexcode} title="复制表情" onClick={() => void copyEmoji(skin)}>
                {skin.emoji}
              </button>
            ))}
          </div>
        </div>
      )}
      {extrasVisible && (
        <>
          <div className="platform-preview-section">
            <div className="platform-preview-heading">不同平台效果</div>
            <div className="platform-preview-list">
              {PLATFORM_PREVIEWS.map((platform) => (
                <PreviewCard key={`${hexcode}/${platform.key}`} platform={platform} hexcode={hexcode} name={name} />
              ))}
            </div>
          </div>
          {animatedEntry && (
            <AnimatedSection key={`${hexcode}/${animatedEntry.codepoint}`} entry={animatedEntry} name={name} downloadGif={downloadGif} />
          )}
          <div className="gif-resource-section">
            <div className="gif-resource-heading" title="GIF格式资源可直接发送微信当表情包">
              GIF资源
              {GIF_INFO_ICON}
            </div>
            <div className="gif-resource-list">
              {GIF_RESOURCES.map((resource) => (
                <GifResourceCard
                  key={`${hexcode}/${resource.key}`}
                  resource={resource}
                  hexcode={hexcode}
                  name={name}
                  downloadGif={downloadGif}
                />
              ))}
            </div>
          </div>
        </>
      )}
    </>
  );
}

// Hidden once its image fails; the other cards move up. A new selection gets a new card.
function PreviewCard({ platform, hexcode, name }: { platform: PlatformPreview; hexcode: string; name: string }) {
  const [failed, setFailed] = useState(false);
  return (
    <div className="platform-preview-card" style={failed ? { display: "none" } : undefined}>
      <img
        src={platformPreviewUrl(platform.key, hexcode)}
        alt={`${platform.label} ${name}`}
        loading="lazy"
        onError={() => setFailed(true)}
      />
      <span>{platform.label}</span>
    </div>
  );
}

interface AnimatedSectionProps {
  entry: AnimatedEmojiEntry;
  name: string;
  downloadGif: DetailPaneProps["downloadGif"];
}

// The whole section is hidden once the animated image fails; a new selection gets a new section.
function AnimatedSection({ entry, name, downloadGif }: AnimatedSectionProps) {
  const [failed, setFailed] = useState(false);
  const url = animatedEmojiGifUrl(entry);
  return (
    <div className="animated-emoji-section" style={failed ? { display: "none" } : undefined}>
      <div className="animated-emoji-heading">动态 emoji</div>
      <div className="animated-emoji-card">
        <img src={url} alt={`${entry.label || name} 动态 emoji`} loading="lazy" onError={() => setFailed(true)} />
        <button
          type="button"
          className="gif-download-icon-button"
          title="下载动态emoji"
          aria-label="下载动态emoji"
          onClick={() => void downloadGif(url, downloadFileName(entry.codepoint, ANIMATED_DOWNLOAD_SUFFIX))}
        >
          {DOWNLOAD_ICON}
        </button>
      </div>
    </div>
  );
}

interface GifResourceCardProps {
  resource: GifResource;
  hexcode: string;
  name: string;
  downloadGif: DetailPaneProps["downloadGif"];
}

// A failed image is left as the web view shows it: the card and its button stay.
function GifResourceCard({ resource, hexcode, name, downloadGif }: GifResourceCardProps) {
  const url = gifResourceUrl(resource.source, hexcode, resource.query);
  const label = `下载${resource.label}`;
  return (
    <div className="gif-resource-card">
      <div className="gif-resource-card-title">{resource.label}</div>
      <img src={url} alt={`${resource.label} ${name}`} loading="lazy" />
      <div className="gif-resource-actions">
        <button
          type="button"
          title={label}
          aria-label={label}
          onClick={() => void downloadGif(url, downloadFileName(hexcode, resource.key))}
        >
          {DOWNLOAD_ICON}
        </button>
      </div>
    </div>
  );
}
