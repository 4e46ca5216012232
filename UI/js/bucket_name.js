// The naming rules of buckets, checked in the page before anything is sent. A name the service
// cannot take never reaches it; an upper-case one would not even arrive as typed, since the
// bucket travels in the host name, which knows no case, and the signature would not match.

// The text key of the first rule the name breaks, or '' for a good name.
export function bucketNameProblem(name) {
  if (name.length < 3 || name.length > 63) return 'browser.bucketLength';
  if (/[A-Z]/.test(name)) return 'browser.bucketUpper';
  if (/[^a-z0-9.-]/.test(name)) return 'browser.bucketCharacters';
  if (!/^[a-z0-9]/.test(name) || !/[a-z0-9]$/.test(name)) return 'browser.bucketEnds';
  if (/\.\.|\.-|-\./.test(name)) return 'browser.bucketDots';
  if (/^\d{1,3}(\.\d{1,3}){3}$/.test(name)) return 'browser.bucketAddress';
  return '';
}
