/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Host (and port) of the language-model service, fixed at build time. */
  readonly VITE_MODEL_HOST?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
