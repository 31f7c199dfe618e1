import { useEffect, useRef } from 'preact/hooks';

/** Moves focus to the element; one that takes no focus of its own (a heading)
 * is made focusable by script only, so Tab still passes it by. */
export function focusOn(element: HTMLElement | null) {
  if (!element) return;
  if (element.tabIndex < 0) element.tabIndex = -1;
  element.focus();
}

/** A ref whose element takes focus when its view is shown, so that a keyboard
 * or screen-reader user starts in the new view rather than on the page body. */
export function useFocusOnShow<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => focusOn(ref.current), []);
  return ref;
}
