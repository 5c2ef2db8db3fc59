export * from './api';
export * from './models';
export * from './files';
export * from './email';
