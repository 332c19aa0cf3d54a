 select NULL as FCHECK,* from SMS_SendDuanxin where 1=1 order by FItemID DESC 
