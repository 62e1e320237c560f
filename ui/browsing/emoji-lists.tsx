import { memo, useCallback, type RefObject, type UIEventHandler } from "react";
import type { EmojiCategory, EmojiRecord } from "../catalogue";
import { EmojiGrid, type ActivateEmoji } from "./emoji-cell";

export interface BrowseCategory extends EmojiCategory {
  readonly emojis: readonly EmojiRecord[];
}

export function renderCategoryPlaceholder(categoryId: string, height: number) {
  return (
    <div
      className="emoji-grid-placeholder"
      style={{ minHeight: `${height}px` }}
      aria-hidden="true"
      data-placeholder-group={categoryId}
    />
  );
}

interface CategorySectionProps {
  category: BrowseCategory;
  rendered: boolean;
  // Only read while the grid is not rendered.
  placeholderHeight: number;
  registerSection: (id: string, element: HTMLDivElement | null) => void;
  onActivate: ActivateEmoji;
}

// Memoised so that a scroll-spy change or a placeholder resize re-renders no rendered grid.
const CategorySection = memo(function CategorySection({
  category,
  rendered,
  placeholderHeight,
  registerSection,
  onActivate,
}: CategorySectionProps) {
  const { id } = category;
  const sectionRef = useCallback((element: HTMLDivElement | null) => registerSection(id, element), [registerSection, id]);
  return (
    <div className="emoji-category-section" data-group-id={id} ref={sectionRef}>
      <div className="emoji-category-title">
        <strong>
          {category.icon} {category.label}
        </strong>
        <span>{category.emojis.length} 个</span>
      </div>
      {rendered ? (
        <EmojiGrid records={category.emojis} onActivate={onActivate} />
      ) : (
        renderCategoryPlaceholder(id, placeholderHeight)
      )}
    </div>
  );
});

interface BrowseListProps {
  categories: readonly BrowseCategory[];
  renderedCategories: ReadonlySet<string>;
  estimatePlaceholderHeight: (count: number) => number;
  listRef: RefObject<HTMLDivElement>;
  registerSection: (id: string, element: HTMLDivElement | null) => void;
  onScroll: UIEventHandler<HTMLDivElement>;
  onActivate: ActivateEmoji;
}

export function BrowseList(props: BrowseListProps) {
  const { categories, renderedCategories, estimatePlaceholderHeight } = props;
  return (
    <div className="emoji-list" ref={props.listRef} onScroll={props.onScroll}>
      {categories.map((category) => {
        const rendered = renderedCategories.has(category.id);
        return (
          <CategorySection
            key={category.id}
            category={category}
            rendered={rendered}
            placeholderHeight={rendered ? 0 : estimatePlaceholderHeight(category.emojis.length)}
            registerSection={props.registerSection}
            onActivate={props.onActivate}
          />
        );
      })}
    </div>
  );
}

export function SectionHead({ title, count }: { title: string; count: number }) {
  return (
    <div className="section-head">
      <strong>{title}</strong>
      <span>{count} 个</span>
    </div>
  );
}

// Every record at once: search results, favourites or recents.
export function SimpleList({ records, onActivate }: { records: readonly EmojiRecord[]; onActivate: ActivateEmoji }) {
  return (
    <div className="emoji-list emoji-list-simple">
      <EmojiGrid records={records} onActivate={onActivate} />
    </div>
  );
}

export function EmptyState({ text }: { text: string }) {
  return (
    <div className="empty-state">
      <span>{text}</span>
    </div>
  );
}
