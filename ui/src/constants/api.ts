// The language-model service's host (and port) is fixed at build time; the shell's
// HTTP scope is built from the same value.
export const MODEL_HOST: string = import.meta.env.VITE_MODEL_HOST || 'open.bigmodel.cn';

export const ZHIPU_API_BASE = `https://${MODEL_HOST}/api/paas/v4`;

export const API_KEY_URL = `https://${MODEL_HOST}/usercenter/proj-mgmt/apikeys`;
