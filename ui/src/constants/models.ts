export interface ModelOption {
  value: string;
  label: string;
  free: boolean;
}

export const TEXT_MODELS: readonly ModelOption[] = [
  { value: 'glm-4.7-flash', label: 'GLM-4.7-Flash（免费）', free: true },
  { value: 'glm-4.7-flashx', label: 'GLM-4.7-FlashX（0.5元/M tokens）', free: false },
  { value: 'glm-4.5-air', label: 'GLM-4.5-Air（0.8元/M tokens）', free: false },
  { value: 'glm-4.7', label: 'GLM-4.7（2元/M tokens）', free: false },
];

export const VISION_MODELS: readonly ModelOption[] = [
  { value: 'glm-4.6v-flash', label: 'GLM-4.6V-Flash（免费）', free: true },
  { value: 'glm-4.6v-flashx', label: 'GLM-4.6V-FlashX（0.15元/M tokens）', free: false },
  { value: 'glm-4.6v', label: 'GLM-4.6V（1元/M tokens）', free: false },
];

export const DEFAULT_TEXT_MODEL = TEXT_MODELS[0].value;
export const DEFAULT_VISION_MODEL = VISION_MODELS[0].value;

const isFree = (table: readonly ModelOption[], value: string) =>
  table.some((m) => m.value === value && m.free);

/** Requests per second for the pacer: 1 when both chosen models are free, else 2. */
export function pacerRate(textModel: string, visionModel: string): number {
  return isFree(TEXT_MODELS, textModel) && isFree(VISION_MODELS, visionModel) ? 1 : 2;
}
