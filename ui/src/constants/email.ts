export interface EmailProvider {
  label: string;
  value: string;
  host: string;
  port: number;
}

export const EMAIL_PROVIDERS: readonly EmailProvider[] = [
  { label: 'QQ邮箱', value: 'qq', host: 'imap.qq.com', port: 993 },
  { label: '163邮箱', value: '163', host: 'imap.163.com', port: 993 },
  { label: 'Gmail', value: 'gmail', host: 'imap.gmail.com', port: 993 },
  { label: 'Outlook', value: 'outlook', host: 'outlook.office365.com', port: 993 },
];

/** The provider a settings `emailType` names: the empty setting (never chosen) is QQ. */
export const effectiveEmailType = (emailType: string): string => emailType || 'qq';

/** The provider row of a settings `emailType`, or undefined when none matches. */
export function findEmailProvider(emailType: string): EmailProvider | undefined {
  return EMAIL_PROVIDERS.find((p) => p.value === effectiveEmailType(emailType));
}
