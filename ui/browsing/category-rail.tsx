import type { EmojiCategory } from "../catalogue";
import type { RegisterNavButton } from "./top-bar";

interface CategoryRailProps {
  categories: readonly EmojiCategory[];
  // The rail keeps the active look of `activeTab` during a search too.
  activeTab: string;
  registerButton: RegisterNavButton;
  onSelect: (categoryId: string) => void;
}

export function CategoryRail({ categories, activeTab, registerButton, onSelect }: CategoryRailProps) {
  return (
    <aside className="category-rail">
      {categories.map((category) => (
        <button
          key={category.id}
          type="button"
          className={activeTab === category.id ? "active" : undefined}
          ref={(element) => registerButton(category.id, element)}
          onClick={() => onSelect(category.id)}
        >
          <span className="category-label">
            <span className="category-icon">{category.icon}</span>
            <span>{category.label}</span>
          </span>
        </button>
      ))}
    </aside>
  );
}
